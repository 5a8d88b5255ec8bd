#include "UserListImport.h"

#include "ConfigurationImporter.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Users put on the list in one step: small enough that a slice ends close
// to its time budget, large enough that the steps cost little.
constexpr std::size_t kUsersPerStep = 32;

using Names = std::vector<std::string>;

} // namespace

UserListImport::UserListImport(QObject* ip_parent) : QObject(ip_parent), m_slices(this)
{
    m_reader.moveToThread(&m_thread);
    m_thread.start();
}

UserListImport::~UserListImport()
{
    m_thread.quit();
    m_thread.wait();
}

// The reads go to the reader thread in order and their names come back in
// order, so that each import's steps are queued behind the earlier one's.
void UserListImport::Start(const QString& i_fileName)
{
    QMetaObject::invokeMethod(&m_reader, [this, i_fileName] {
        std::set<std::string> read;
        const bool readWhole = ConfigurationImporter::ReadUserList(i_fileName, read);
        auto names = std::make_shared<const Names>(read.begin(), read.end());
        QMetaObject::invokeMethod(
            this,
            [this, readWhole, names] {
                if (!readWhole) {
                    m_slices.Enqueue([this] {
                        emit Finished(false);
                        return true;
                    });
                    return;
                }
                m_slices.Enqueue([this, names, next = std::size_t(0)]() mutable {
                    const std::size_t end = std::min(names->size(), next + kUsersPerStep);
                    bool declared = true;
                    for (; next < end && declared; ++next)
                        declared = ConfigurationImporter::AddToUserList((*names)[next]);
                    if (declared && next < names->size())
                        return false;
                    emit Finished(declared);
                    return true;
                });
            },
            Qt::QueuedConnection);
    });
}

// The log line of an exception that reached the event loop.
#include "EventLoopFault.h"

#include "store/SnapshotReader.h"
#include "store/SnapshotWriter.h"
#include "store/StoreExceptions.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QToolButton>

namespace {

// The action a receiver stands for: the action itself (a shortcut), the
// tool button that shows it, or a menu's entry under the pointer (for a
// click) or highlighted (for a key).
const QAction* ActionOf(const QObject* ip_receiver, const QEvent* ip_event)
{
    if (const auto* action = qobject_cast<const QAction*>(ip_receiver))
        return action;
    if (const auto* button = qobject_cast<const QToolButton*>(ip_receiver))
        return button->defaultAction();
    const auto* menu = qobject_cast<const QMenu*>(ip_receiver);
    if (!menu)
        return nullptr;
    if (ip_event->type() == QEvent::MouseButtonRelease || ip_event->type() == QEvent::MouseButtonPress)
        return menu->actionAt(static_cast<const QMouseEvent*>(ip_event)->pos());
    return menu->activeAction();
}

QString Source(const QObject* ip_receiver, const QEvent* ip_event)
{
    if (const QAction* action = ActionOf(ip_receiver, ip_event)) {
        const QString name = action->text().isEmpty() ? action->objectName() : action->text();
        return QString("action \"%1\"").arg(name);
    }
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(ip_event->type());
    return QString("%1 \"%2\", event %3")
        .arg(QLatin1String(ip_receiver->metaObject()->className()), ip_receiver->objectName(),
             type ? QString(type) : QString::number(int(ip_event->type())));
}

// The store throws its schema errors as pointers to new objects: they are
// freed here, as nobody else will.
template <class Thrown>
QString Named(Thrown* ip_thrown, const char* i_name)
{
    delete ip_thrown;
    return QLatin1String(i_name);
}

QString Describe(std::exception_ptr i_thrown)
{
    try {
        std::rethrow_exception(i_thrown);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (NullTypeException* p) {
        return Named(p, "NullTypeException");
    } catch (NotRelatedException* p) {
        return Named(p, "NotRelatedException");
    } catch (AlreadyRelatedException* p) {
        return Named(p, "AlreadyRelatedException");
    } catch (TypeNotFoundException* p) {
        return Named(p, "TypeNotFoundException");
    } catch (TypeAlreadyExistsException* p) {
        return Named(p, "TypeAlreadyExistsException");
    } catch (const DataSaveFailure&) {
        return QLatin1String("DataSaveFailure");
    } catch (const DataLoadFailure&) {
        return QLatin1String("DataLoadFailure");
    } catch (...) {
        return QLatin1String("an exception of unknown type");
    }
}

} // namespace

QString EventLoopFaultReport(const QObject* ip_receiver, const QEvent* ip_event, std::exception_ptr i_thrown)
{
    return QString("Unhandled %1 from %2").arg(Describe(i_thrown), Source(ip_receiver, ip_event));
}

// Users tab benchmark, on the view with no window around it:
// - 5 000 listed users coming online in one burst, then 5 000 statistics
//   answers, until the list is sorted (counter "gui_ms", the whole GUI-thread
//   time), against one plain case-insensitive sort of the names;
// - one information reply with a 1 MiB picture of 4096 x 4096 pixels shown
//   in its tab (counter "shown_ms"), against decoding the picture alone.
// LK_BENCH_QUICK=1 shrinks the list tenfold and the picture to 1024 x 1024.

#include "QuickRun.h"
#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/ItemSet.h"
#include "store/Settings.h"
#include "views/users/UserInfoForm.h"
#include "views/users/UserListForm.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <random>

namespace {

int ListSize()
{
    return bench::QuickRun() ? 500 : 5000;
}

int PictureSide()
{
    return bench::QuickRun() ? 1024 : 4096;
}

double Milliseconds(std::chrono::steady_clock::time_point i_start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - i_start).count();
}

QString Name(int i_number)
{
    return QString(i_number % 2 ? "User%1" : "user%1").arg(i_number * 7919 % 100003);
}

// The view over a store of listed users, none online.
struct View {
    std::unique_ptr<UserListForm> mp_form;
    std::vector<Item> m_users;

    View()
    {
        d.Reset();
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        d.NewType("user_note", Secondary, false, true)->RelateToType(d.GetType("user"), Many, One, false);
        mp_form = std::make_unique<UserListForm>();
        mp_form->Init();
        for (int n = 0; n < ListSize(); ++n) {
            const Item user = d.GetType("user")->GetItem(Value(Name(n)));
            user.NewItem("in_user_list");
            m_users.push_back(user);
        }
        mp_form->DataLoaded();
    }

    QTreeWidget* List() const { return mp_form->findChild<QTreeWidget*>("userList"); }
};

// What the server connection does with a presence report and a statistics answer.
void ComeOnline(const Item& i_user)
{
    i_user += d.GetType("is_online")->GetGlobalNullItem();
}

void SetStatistics(const Item& i_user, int i_seed)
{
    i_user += d.GetType("average_download_speed")->GetItem(Value(1024 * (i_seed % 300 + 1)));
    i_user += d.GetType("shared_file_count")->GetItem(Value(i_seed % 20000));
}

void BM_OnlineBurstAndStatistics(benchmark::State& io_state)
{
    View view;
    double worst = 0;
    for (auto _ : io_state) {
        io_state.PauseTiming();
        for (const Item& user : view.m_users)
            user.Disconnect("is_online");
        QCoreApplication::processEvents();
        io_state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        int seed = 0;
        for (const Item& user : view.m_users)
            ComeOnline(user);
        for (const Item& user : view.m_users)
            SetStatistics(user, ++seed);
        QCoreApplication::processEvents();
        worst = std::max(worst, Milliseconds(start));
    }
    io_state.counters["gui_ms"] = worst;
    io_state.counters["rows"] = view.List()->topLevelItemCount();
}

// The baseline: the names sorted once, without regard to case.
void BM_PlainSortOfTheNames(benchmark::State& io_state)
{
    QStringList names;
    for (int n = 0; n < ListSize(); ++n)
        names << Name(n);
    for (auto _ : io_state) {
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        benchmark::DoNotOptimize(sorted);
    }
}

// A picture of i_side x i_side of about 1 MiB: one colour with a band of noise.
QByteArray Picture(int i_side)
{
    QImage image(i_side, i_side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    std::mt19937 random(11);
    const int noisyRows = (1 << 20) / 3 / i_side;
    for (int y = 0; y < noisyRows; ++y)
        for (int x = 0; x < i_side; ++x)
            image.setPixel(x, y, random() & 0xFFFFFF);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_LargePictureShown(benchmark::State& io_state)
{
    const QByteArray picture = Picture(PictureSide());
    UserInfoForm view(nullptr);
    view.Init("bob");
    double worst = 0;
    for (auto _ : io_state) {
        const auto start = std::chrono::steady_clock::now();
        view.OnUserInfoReceived("bob", "about me", true, picture, 2, 0, true);
        worst = std::max(worst, Milliseconds(start));
    }
    io_state.counters["shown_ms"] = worst;
    io_state.counters["picture_kib"] = picture.size() / 1024;
}

void BM_PictureDecodedAlone(benchmark::State& io_state)
{
    const QByteArray picture = Picture(PictureSide());
    for (auto _ : io_state)
        benchmark::DoNotOptimize(QImage::fromData(picture));
}

BENCHMARK(BM_OnlineBurstAndStatistics)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSortOfTheNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePictureShown)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PictureDecodedAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

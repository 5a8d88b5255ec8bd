#include "server/Server.h"
#include "store/Data.h"
#include "support/MainWindowHarness.h"
#include "support/Wire.h"
#include "ui_services/TabFocus.h"
#include "views/search/SearchForm.h"
#include "views/search/SearchResultsForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

constexpr quint32 kFileSearch = 26;
constexpr quint32 kUserSearch = 42;
constexpr quint32 kRoomSearch = 120;
constexpr quint32 kCorrelations = 153;

template <class T>
T* Child(const char* i_name)
{
    return searchForm->findChild<T*>(i_name);
}

QComboBox* SearchBox() { return Child<QComboBox>("searchEdit"); }
QComboBox* TargetBox() { return Child<QComboBox>("searchTargetBox"); }
QTabWidget* ResultTabs() { return Child<QTabWidget>("searchTabControl"); }

QStringList Entries(const QComboBox* ip_box)
{
    QStringList entries;
    for (int i = 0; i < ip_box->count(); ++i)
        entries << ip_box->itemText(i);
    return entries;
}

bool SameIcon(const QIcon& i_icon, const char* i_path)
{
    return i_icon.pixmap(16).toImage() == QIcon(i_path).pixmap(16).toImage();
}

SearchResultsForm* ViewAt(int i_index)
{
    return qobject_cast<SearchResultsForm*>(ResultTabs()->widget(i_index));
}

void Search(const QString& i_text, const QString& i_target = "All")
{
    TargetBox()->setCurrentText(i_target);
    QLineEdit* edit = SearchBox()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, i_text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QStringList Rows(const QTreeWidget* ip_list)
{
    QStringList rows;
    for (int i = 0; i < ip_list->topLevelItemCount(); ++i)
        rows << ip_list->topLevelItem(i)->text(0);
    return rows;
}

QPoint CenterOf(QTreeWidget* ip_list, int i_row)
{
    return ip_list->visualItemRect(ip_list->topLevelItem(i_row)).center();
}

} // namespace

// The Search tab against the fake server: targets, the history, the results
// tabs it opens and the related searches the server suggests.
class TestSearchTab : public QObject {
    Q_OBJECT

    MainWindowHarness m_harness;
    FakeServer& m_fake = m_harness.m_fake;

    int Session() const { return m_fake.SessionCount() - 1; }

    // The fields of the newest frame of the code, after waiting for the count.
    WireReader Frame(quint32 i_code, int i_count)
    {
        if (!m_fake.WaitForFrames(i_code, i_count))
            return WireReader(QByteArray());
        return WireReader(m_fake.FramesWithCode(i_code).last().m_fields);
    }

    void SendCorrelations(const QString& i_text, const QList<QPair<QString, qint32>>& i_pairs)
    {
        Wire fields;
        fields.Str(i_text).U32(quint32(i_pairs.size()));
        for (const auto& pair : i_pairs)
            fields.Str(pair.first).I32(pair.second);
        QSignalSpy answered(gp_server, &Server::SearchCorrelations);
        m_fake.Send(Session(), kCorrelations, fields);
        QVERIFY(answered.wait(5000));
    }

    // A search of everyone that the server receives: what was sent before it
    // on the same connection has arrived by then.
    void SendMarker()
    {
        const int before = m_fake.FramesWithCode(kFileSearch).size();
        Search("marker");
        QVERIFY(m_fake.WaitForFrames(kFileSearch, before + 1));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.Start());
        QVERIFY(m_harness.LogIn());
        FocusWidgetAndParents(searchForm);
    }

    void init() { m_fake.ClearFrames(); }

    void targetsStartWithEveryoneAndTheUserList()
    {
        QCOMPARE(Entries(TargetBox()).mid(0, 2), QStringList({"All", "User List"}));
    }

    // The text is trimmed, sent with its related-searches request, opens a
    // current tab with the search icon and tops the history; the box clears.
    void aSearchOfEveryone()
    {
        const int tabs = ResultTabs()->count();
        Search("  holiday  ");
        WireReader search = Frame(kFileSearch, 1);
        const quint32 token = search.U32();
        QCOMPARE(search.Str(), QString("holiday"));
        QVERIFY(token > 0);
        QCOMPARE(Frame(kCorrelations, 1).Str(), QString("holiday"));
        QCOMPARE(ResultTabs()->count(), tabs + 1);
        QCOMPARE(ResultTabs()->currentIndex(), tabs);
        QCOMPARE(ResultTabs()->tabText(tabs), QString("holiday"));
        QVERIFY(SameIcon(ResultTabs()->tabIcon(tabs), ":/icons/search_icon"));
        QVERIFY(!SameIcon(ResultTabs()->tabIcon(tabs), ":/icons/room_icon"));
        QCOMPARE(ViewAt(tabs)->Token(), token);
        QCOMPARE(SearchBox()->itemText(0), QString("holiday"));
        QCOMPARE(SearchBox()->lineEdit()->text(), QString());
    }

    void blankTextStartsNothing()
    {
        const int tabs = ResultTabs()->count();
        const QStringList history = Entries(SearchBox());
        Search("   ");
        QCOMPARE(ResultTabs()->count(), tabs);
        QCOMPARE(Entries(SearchBox()), history);
        QCOMPARE(SearchBox()->lineEdit()->text(), QString("   "));
        SendMarker();
        QCOMPARE(m_fake.FramesWithCode(kFileSearch).size(), 1);
    }

    // A repeated text moves to the top; the box keeps the 20 newest texts.
    void theHistoryKeepsTwentyDistinctTexts()
    {
        for (int i = 1; i <= 21; ++i)
            Search(QString("text %1").arg(i));
        Search("text 5");
        QStringList expected{"text 5"};
        for (int i = 21; i >= 2; --i)
            if (i != 5)
                expected << QString("text %1").arg(i);
        QCOMPARE(Entries(SearchBox()), expected);
        QCOMPARE(d.GetType("search_record")->ItemCount(), size_t(20));
        QVERIFY(m_fake.WaitForFrames(kCorrelations, 22));
        QVERIFY(d.GetType("search_record")->HasItem(Value("holiday")).IsNull());
    }

    void aSearchOfTheUserListGoesToEachOnlineUser()
    {
        Type* users = d.GetType("user");
        for (const char* name : {"bob", "carol"}) {
            const Item user = users->GetItem(Value(name));
            user.Connect(d.GetType("in_user_list")->NewItem());
            if (QByteArray(name) == "bob")
                user.Connect(d.GetType("is_online")->GetGlobalNullItem());
        }
        const int tabs = ResultTabs()->count();
        Search("jazz", "User List");
        WireReader search = Frame(kUserSearch, 1);
        QCOMPARE(search.Str(), QString("bob"));
        search.U32();
        QCOMPARE(search.Str(), QString("jazz"));
        SendMarker();
        QCOMPARE(m_fake.FramesWithCode(kUserSearch).size(), 1);
        QCOMPARE(m_fake.FramesWithCode(kCorrelations).size(), 1);
        QVERIFY(SameIcon(ResultTabs()->tabIcon(tabs), ":/icons/users_icon"));
    }

    // Room targets follow the own presence in the room; a room whose name
    // begins like a target still gets its own name on the wire.
    void roomTargetsFollowPresence_data()
    {
        QTest::addColumn<QString>("room");
        QTest::newRow("lobby") << "lobby";
        QTest::newRow("name like a target") << "Room: x";
    }

    void roomTargetsFollowPresence()
    {
        QFETCH(QString, room);
        const Item item = d.GetType("room")->GetItem(Value(room));
        const Item inRoom = d.GetType("in_room")->GetGlobalNullItem();
        item.Connect(inRoom);
        const QString target = "Room: " + room;
        QVERIFY(Entries(TargetBox()).contains(target));
        const int tabs = ResultTabs()->count();
        Search("blues", target);
        WireReader search = Frame(kRoomSearch, 1);
        QCOMPARE(search.Str(), room);
        search.U32();
        QCOMPARE(search.Str(), QString("blues"));
        QVERIFY(SameIcon(ResultTabs()->tabIcon(tabs), ":/icons/room_icon"));
        item.Disconnect(inRoom);
        QVERIFY(!Entries(TargetBox()).contains(target));
    }

    // The related searches show beside every ordinary view of the same text,
    // highest rank first; a text that differs in case is another text.
    void relatedSearchesFollowTheServersAnswers()
    {
        Search("ambient", "User List");
        const int first = ResultTabs()->count() - 1;
        QTreeWidget* otherCase = ViewAt(first)->CorrelationsWidget();
        Search("Ambient");
        QTreeWidget* list = ViewAt(first + 1)->CorrelationsWidget();
        QVERIFY(list->isHidden());

        SendCorrelations("Ambient", {{"drone", 5}, {"chill", 40}, {"idm", 12}});
        QCOMPARE(Rows(list), QStringList({"chill", "idm", "drone"}));
        QVERIFY(!list->isHidden());
        QVERIFY(otherCase->isHidden());
        QCOMPARE(list->width(), 150);
        // Another view of the same text shows the stored answer at once.
        Search("Ambient", "User List");
        QTreeWidget* second = ViewAt(first + 2)->CorrelationsWidget();
        QCOMPARE(Rows(second), QStringList({"chill", "idm", "drone"}));

        SendCorrelations("Ambient", {{"dub", 1}});
        QCOMPARE(Rows(list), QStringList("dub"));
        QCOMPARE(Rows(second), QStringList("dub"));
        SendCorrelations("Ambient", {});
        QVERIFY(list->isHidden());
        QVERIFY(second->isHidden());
    }

    // A click copies the related search into the box; a double click runs it
    // as a search of everyone and leaves the history alone.
    void clickingARelatedSearch()
    {
        Search("techno");
        QVERIFY(m_fake.WaitForFrames(kCorrelations, 1));
        const int index = ResultTabs()->count() - 1;
        SendCorrelations("techno", {{"house", 9}, {"acid", 3}});
        QTreeWidget* list = ViewAt(index)->CorrelationsWidget();
        const QStringList history = Entries(SearchBox());
        m_fake.ClearFrames();

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CenterOf(list, 1));
        QCOMPARE(SearchBox()->lineEdit()->text(), QString("acid"));

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CenterOf(list, 0));
        QCOMPARE(SearchBox()->lineEdit()->text(), QString("house"));
        emit list->itemDoubleClicked(list->topLevelItem(0), 0);
        WireReader search = Frame(kFileSearch, 1);
        search.U32();
        QCOMPARE(search.Str(), QString("house"));
        QCOMPARE(Frame(kCorrelations, 1).Str(), QString("house"));
        QCOMPARE(m_fake.Frames().first().m_code, kFileSearch);
        QCOMPARE(ResultTabs()->count(), index + 2);
        QCOMPARE(ResultTabs()->currentIndex(), index + 1);
        QCOMPARE(ResultTabs()->tabText(index + 1), QString("house"));
        QCOMPARE(SearchBox()->lineEdit()->text(), QString());
        QCOMPARE(Entries(SearchBox()), history);
    }

    // Offline the search is not sent, but its tab opens all the same.
    void aSearchWhileOfflineOpensAnEmptyTab()
    {
        gp_server->Disconnect();
        QVERIFY(QTest::qWaitFor([] { return !gp_server->IsConnected(); }, 5000));
        const int tabs = ResultTabs()->count();
        Search("offline");
        QCOMPARE(ResultTabs()->count(), tabs + 1);
        QCOMPARE(ViewAt(tabs)->searchResults()->topLevelItemCount(), 0);
        QCOMPARE(SearchBox()->itemText(0), QString("offline"));
        // Nothing was kept back for the next session either.
        QVERIFY(m_harness.LogIn());
        SendMarker();
        QCOMPARE(m_fake.FramesWithCode(kFileSearch).size(), 1);
    }
};

QTEST_MAIN(TestSearchTab)
#include "tst_searchtab.moc"

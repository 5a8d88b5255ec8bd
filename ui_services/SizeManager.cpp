/*
 * Keeps window geometry, tree column widths and splitter pane sizes as items in the graph d.
 * Registering a widget either applies the record stored under its name or fills a new one, then
 * binds the widget's address to the record and connects its signals. When a signal arrives, the
 * slot finds the record through that binding and rewrites its values; for trees and splitters it
 * also copies them to the other widgets bound to the record. The constructor declares the types,
 * so it has to run before any registration.
 */
#include "SizeManager.h"

#include "ResizableWindow.h"
#include "store/DataSaver.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>

SizeManager* sizeManager = nullptr;

namespace {

// This list drives both saving and ClearSizeSettings, so a new stored type belongs here as well as
// in DeclareTypes. The "_widget" types are left out because they hold addresses, which mean
// nothing in a later run.
const char* const kSavedTypes[] = {"sizer_window", "sizer_tree", "sizer_tree_column_number", "sizer_tree_column",
                                   "sizer_splitter", "sizer_splitter_index_number", "sizer_splitter_index",
                                   "sizer_x", "sizer_y", "sizer_width", "sizer_height", "sizer_size"};

// A stored coordinate outside the default screen is replaced by 50.
int OnScreen(int i_value, int i_extent)
{
    // Both bounds are kept: with an extent of 1920, the values 0 and 1920 pass, while -1 and 1921
    // become 50.
    return i_value < 0 || i_value > i_extent ? 50 : i_value;
}

} // namespace

SizeManager::SizeManager(QObject* ip_parent) : QObject(ip_parent)
{
    sizeManager = this;
    DeclareTypes();
}

SizeManager::~SizeManager()
{
    // A manager created later may have taken over the global pointer, which must then stay as it
    // is.
    if (sizeManager == this)
        sizeManager = nullptr;
}

void SizeManager::DeclareTypes()
{
    Type* window = d.NewType("sizer_window", Primary, false, true);
    Type* windowWidget = d.NewType("sizer_window_widget", Primary, false, true);
    Type* x = d.NewType("sizer_x", Tertiary, false, true);
    Type* y = d.NewType("sizer_y", Tertiary, false, true);
    Type* width = d.NewType("sizer_width", Tertiary, false, true);
    Type* height = d.NewType("sizer_height", Tertiary, false, true);
    Type* size = d.NewType("sizer_size", Tertiary, false, true);
    Type* tree = d.NewType("sizer_tree", Primary, false, true);
    Type* treeWidget = d.NewType("sizer_tree_widget", Primary, false, true);
    Type* columnNumber = d.NewType("sizer_tree_column_number", Tertiary, false, true);
    Type* column = d.NewType("sizer_tree_column", Secondary, true, true);
    Type* splitter = d.NewType("sizer_splitter", Primary, false, true);
    Type* splitterWidget = d.NewType("sizer_splitter_widget", Primary, false, true);
    Type* indexNumber = d.NewType("sizer_splitter_index_number", Tertiary, false, true);
    Type* index = d.NewType("sizer_splitter_index", Secondary, true, true);

    // A window record binds one widget, while tree and splitter records bind many; that is what
    // lets trees or splitters of the same name follow each other.
    window->RelateToType(windowWidget, One, One, false);
    // Many records may hold the same value item: two windows 800 wide share one "sizer_width"
    // item. ReplaceValue has to respect this.
    for (Type* attribute : {x, y, width, height})
        window->RelateToType(attribute, Many, One, false);
    tree->RelateToType(treeWidget, One, Many, false);
    column->RelateToType(tree, Many, One, false);
    column->RelateToType(columnNumber, Many, One, false);
    column->RelateToType(size, Many, One, false);
    splitter->RelateToType(splitterWidget, One, Many, false);
    index->RelateToType(splitter, Many, One, false);
    index->RelateToType(indexNumber, Many, One, false);
    index->RelateToType(size, Many, One, false);

    // The saver is looked at only here, so it must exist before this object for the list to reach
    // it.
    if (dataSaver) {
        for (const char* type : kSavedTypes)
            dataSaver->AddSavedType(type);
    }
}

void SizeManager::ClearSizeSettings()
{
    for (const char* type : kSavedTypes)
        d.GetType(type)->RemoveAllItems();
}

// ---- Registration ----------------------------------------------------------

void SizeManager::RegisterResizableWindow(const QString& i_name, ResizableWindow* ip_window)
{
    Type* records = d.GetType("sizer_window");
    // HasItem looks up without creating, so a null record means the name is new, and GetItem below
    // then creates it.
    Item record = records->HasItem(i_name);
    if (record.IsNotNull()) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // QRect::right() is left + width - 1, hence the + 1: a screen from 0 to 1919 gives 1920.
        ip_window->SetPosition(OnScreen(record["sizer_x"].AsInt(), screen.right() - screen.left() + 1),
                               OnScreen(record["sizer_y"].AsInt(), screen.bottom() - screen.top() + 1));
        ip_window->SetSize(record["sizer_width"].AsInt(), record["sizer_height"].AsInt());
    } else {
        record = records->GetItem(i_name);
        record += Item("sizer_x", ip_window->GetX());
        record += Item("sizer_y", ip_window->GetY());
        record += Item("sizer_width", ip_window->GetWidth());
        record += Item("sizer_height", ip_window->GetHeight());
    }
    record += Item("sizer_window_widget", ip_window);
    // Connected after the restore above, so that the moves and resizes it causes do not come back
    // through these connections as changes by the user.
    connect(ip_window, &ResizableWindow::WindowMoved, this, &SizeManager::OnWindowMoved);
    connect(ip_window, &ResizableWindow::WindowResized, this, &SizeManager::OnWindowResized);
}

int SizeManager::StoredColumnCount(QTreeWidget* ip_tree)
{
    QHeaderView* header = ip_tree->header();
    const int count = header->count();
    // A stretched last section gets its width from the space left in the view, so it is not
    // stored: four columns give 3, or 4 without stretching.
    return header->stretchLastSection() && count > 0 ? count - 1 : count;
}

void SizeManager::RegisterTreeWidget(const QString& i_name, QTreeWidget* ip_tree)
{
    Type* records = d.GetType("sizer_tree");
    Item record = records->HasItem(i_name);
    QHeaderView* header = ip_tree->header();
    if (record.IsNotNull()) {
        for (const Item& column : record.GetItems("sizer_tree_column").SortNumericBy("sizer_tree_column_number", true)) {
            const int number = column["sizer_tree_column_number"].AsInt();
            // The record may come from a tree with more columns; numbers this header does not have
            // are skipped.
            if (number >= 0 && number < header->count())
                header->resizeSection(number, column["sizer_size"].AsInt());
        }
    } else {
        record = records->GetItem(i_name);
        // The columns must exist before registration: with an empty header nothing is stored here
        // and no width is restored above.
        for (int j = 0; j < StoredColumnCount(ip_tree); ++j)
            ReplaceValue(PartRecord(record, "sizer_tree_column", "sizer_tree_column_number", j), "sizer_size",
                         header->sectionSize(j));
    }
    record += Item("sizer_tree_widget", ip_tree);
    connect(header, &QHeaderView::sectionResized, this, &SizeManager::OnTreeColumnResizedMoved);
    connect(ip_tree, &QObject::destroyed, this, &SizeManager::OnTreeDestroyed);
}

void SizeManager::RegisterSplitter(const QString& i_name, QSplitter* ip_splitter, const QList<int>& i_defaultSizes)
{
    Type* records = d.GetType("sizer_splitter");
    Item record = records->HasItem(i_name);
    if (record.IsNotNull()) {
        QList<int> sizes;
        // setSizes takes sizes by position, so the panes must come in the order of their numbers.
        for (const Item& pane :
             record.GetItems("sizer_splitter_index").SortNumericBy("sizer_splitter_index_number", true))
            sizes << pane["sizer_size"].AsInt();
        ip_splitter->setSizes(sizes);
    } else {
        record = records->GetItem(i_name);
        // Given defaults take precedence over the current sizes when the new record is filled;
        // this branch does not resize the splitter.
        const QList<int> sizes = i_defaultSizes.isEmpty() ? ip_splitter->sizes() : i_defaultSizes;
        for (int k = 0; k < sizes.size(); ++k)
            ReplaceValue(PartRecord(record, "sizer_splitter_index", "sizer_splitter_index_number", k), "sizer_size",
                         sizes[k]);
    }
    record += Item("sizer_splitter_widget", ip_splitter);
    connect(ip_splitter, &QSplitter::splitterMoved, this, &SizeManager::OnSplitterMoved);
    connect(ip_splitter, &QObject::destroyed, this, &SizeManager::OnSplitterDestroyed);
}

// ---- Records ---------------------------------------------------------------

Item SizeManager::RecordOf(const char* i_bindingType, const char* i_recordType, QObject* ip_widget) const
{
    // Goes from the address to its binding item and on to the record. Callers test the result for
    // null, which means the widget is not bound to a record.
    return d.GetType(i_bindingType)->HasItem(ip_widget)[i_recordType];
}

// The column or pane record of a number, created (connected to both) when missing.
Item SizeManager::PartRecord(const Item& i_record, const char* i_partType, const char* i_numberType, int i_number)
{
    Item number = d.GetType(i_numberType)->GetItem(i_number);
    // Number items are shared too, so a part is identified by record and number together: column 2
    // of two differently named trees uses the same number item but two parts.
    Item part = d.GetItem(i_record, number, i_partType);
    if (part.IsNull()) {
        part = d.GetType(i_partType)->NewItem();
        part += i_record;
        part += number;
    }
    return part;
}

// Value items are shared between records: connect the new one, then drop the
// old one when nothing holds it any more.
void SizeManager::ReplaceValue(const Item& i_owner, const char* i_type, int i_value)
{
    const Item old = i_owner[i_type];
    i_owner += Item(i_type, i_value);
    // Writing 120 over 120 finds the same item again, so it stays. Going from 120 to 150 removes
    // the 120 item only if no other record still uses it.
    if (old.IsNotNull() && old != i_owner[i_type] && old.IsDisconnectedFromAll())
        old.Remove();
}

void SizeManager::StoreWindowValues(const char* i_firstType, int i_first, const char* i_secondType, int i_second)
{
    // sender() still names the window because the slots call this directly; outside a slot it is
    // null and nothing is stored.
    auto* window = qobject_cast<ResizableWindow*>(sender());
    const Item record = window ? RecordOf("sizer_window_widget", "sizer_window", window) : Item();
    if (record.IsNull())
        return;
    ReplaceValue(record, i_firstType, i_first);
    ReplaceValue(record, i_secondType, i_second);
}

// ---- Slots -----------------------------------------------------------------

void SizeManager::OnWindowMoved(int, int)
{
    auto* window = qobject_cast<ResizableWindow*>(sender());
    // The signal's arguments are ignored in favour of the getters, the same source that filled the
    // record at registration.
    if (window)
        StoreWindowValues("sizer_x", window->GetX(), "sizer_y", window->GetY());
}

void SizeManager::OnWindowResized(int, int)
{
    auto* window = qobject_cast<ResizableWindow*>(sender());
    if (window)
        StoreWindowValues("sizer_width", window->GetWidth(), "sizer_height", window->GetHeight());
}

void SizeManager::OnTreeColumnResizedMoved(int, int, int)
{
    // Resizing the other trees below makes their headers emit sectionResized, which leads back
    // here; the flag ends those nested calls at once.
    if (m_copying)
        return;
    auto* header = qobject_cast<QHeaderView*>(sender());
    // The signal comes from the header, but the binding is for the tree, which is the header's
    // parent.
    auto* tree = header ? qobject_cast<QTreeWidget*>(header->parent()) : nullptr;
    const Item record = tree ? RecordOf("sizer_tree_widget", "sizer_tree", tree) : Item();
    if (record.IsNull())
        return;
    m_copying = true;
    const ItemSet live = record.GetItems("sizer_tree_widget");
    for (int column = 0; column < StoredColumnCount(tree); ++column) {
        const int width = header->sectionSize(column);
        ReplaceValue(PartRecord(record, "sizer_tree_column", "sizer_tree_column_number", column), "sizer_size", width);
        for (const Item& other : live) {
            auto* otherTree = reinterpret_cast<QTreeWidget*>(other.AsAddress());
            // Trees under one name are expected to have the same columns, since the number is
            // passed to the other header as it is.
            if (otherTree != tree)
                otherTree->header()->resizeSection(column, width);
        }
    }
    m_copying = false;
}

void SizeManager::OnSplitterMoved(int, int)
{
    if (m_copying)
        return;
    auto* splitter = qobject_cast<QSplitter*>(sender());
    const Item record = splitter ? RecordOf("sizer_splitter_widget", "sizer_splitter", splitter) : Item();
    if (record.IsNull())
        return;
    // Moving one handle changes the panes on both sides of it, so the sizes of all panes are
    // stored again.
    const QList<int> sizes = splitter->sizes();
    for (int k = 0; k < sizes.size(); ++k)
        ReplaceValue(PartRecord(record, "sizer_splitter_index", "sizer_splitter_index_number", k), "sizer_size",
                     sizes[k]);
    // The flag is shared with the tree slot: a change reported while either one is copying is
    // neither stored nor copied on.
    m_copying = true;
    for (const Item& other : record.GetItems("sizer_splitter_widget")) {
        auto* otherSplitter = reinterpret_cast<QSplitter*>(other.AsAddress());
        if (otherSplitter != splitter)
            otherSplitter->setSizes(sizes);
    }
    m_copying = false;
}

void SizeManager::OnTreeDestroyed(QObject* ip_object)
{
    // The object is already being destroyed, so its pointer serves only as a lookup key. The
    // binding has to go because the resize slot casts bound addresses back to trees and calls
    // them. The record with the widths stays for the next registration.
    d.GetType("sizer_tree_widget")->HasItem(ip_object).Remove();
}

void SizeManager::OnSplitterDestroyed(QObject* ip_object)
{
    // As for trees, only the binding goes; the pane sizes remain under the splitter's name.
    d.GetType("sizer_splitter_widget")->HasItem(ip_object).Remove();
}

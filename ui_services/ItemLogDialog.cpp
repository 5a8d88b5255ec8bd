#include "ItemLogDialog.h"

#include "LogPage.h"
#include "ui_ItemLogDialog.h"

#include <QTextBrowser>

ItemLogDialog::ItemLogDialog(Item i_item, QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(new Ui_ItemLogDialog), m_item(i_item)
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    mp_allPage = NewLogPage(this);
    mp_ui->logTabWidget->addTab(mp_allPage, "All");
    // Without the record types, or for an item that takes no records, there
    // is nothing to show or to wait for.
    Type* record = d.HasType("item_log");
    if (m_item.IsNull() || !record || !m_item.GetType()->FindRelation(record))
        return;
    auto* root = new PathNode(&d, "item_log");
    new PathNode(root, m_item, PathOnConnect);
    d.AddPathEventHandler(root, new EventHandler<ItemLogDialog, Item>(this, &ItemLogDialog::OnItemLog));
    const ItemList records = m_item.GetItems("item_log").SortNumericBy("log_order", true);
    for (const Item& existing : records)
        OnItemLog(existing);
}

ItemLogDialog::~ItemLogDialog()
{
    delete mp_ui;
}

void ItemLogDialog::OnItemLog(Item i_record)
{
    const QString line =
        FormatLogLine(i_record["log_time"].AsString(), i_record["log_level"].AsInt(), i_record["log_text"].AsString());
    AppendLogLine(AreaPage(i_record["log_area"].AsString()), line);
    AppendLogLine(mp_allPage, line);
}

// The first page titled with the area ("All" included), made at the end when missing.
QTextBrowser* ItemLogDialog::AreaPage(const QString& i_area)
{
    QTabWidget* tabs = mp_ui->logTabWidget;
    for (int index = 0; index < tabs->count(); ++index) {
        if (tabs->tabText(index) == i_area)
            return static_cast<QTextBrowser*>(tabs->widget(index));
    }
    QTextBrowser* page = NewLogPage(this);
    tabs->addTab(page, i_area);
    return page;
}

/*
 * Draws a room's tickers as one HTML table and sends the text the user enters. Complete tickers
 * and tickers cut from the room arrive on two store paths, and both end in UpdateSoon, which folds
 * the events of a turn into one queued UpdateText. Each redraw reads the store afresh, so only the
 * pending flag passes between event and drawing. Posting leaves the view alone; the wall changes
 * when the store does.
 */
#include "RoomWallForm.h"

#include "ChatLine.h"

#include "server/Server.h"
#include "store/GeneralFunctions.h"
#include "ui_RoomWallForm.h"

RoomWallForm::RoomWallForm(const QString& i_room, QWidget* ip_parent)
    : QWidget(ip_parent), mp_ui(std::make_unique<Ui_RoomWallForm>()), m_room(i_room)
{
    mp_ui->setupUi(this);
    m_roomItem = d.GetType("room")->GetItem(Value(m_room));
    auto* added = new PathNode(&d, "room_ticker");
    new PathNode(added, m_roomItem, PathConnected);
    for (const char* part : {"user", "room_ticker_text", "room_ticker_order"})
        new PathNode(added, part, PathConnected);
    d.AddPathEventHandler(added, new EventHandler<RoomWallForm, Item>(this, &RoomWallForm::OnNewTicker));
    auto* gone = new PathNode(&d, "room_ticker");
    new PathNode(gone, m_roomItem, PathOnDisconnect);
    d.AddPathEventHandler(gone, new EventHandler<RoomWallForm, Item>(this, &RoomWallForm::OnTickerGone));
    connect(mp_ui->lineEdit, &QLineEdit::returnPressed, this, &RoomWallForm::OnEnterPressed);
    // Shows the tickers already in the store without waiting for an event.
    UpdateText();
}

// The room's binding goes with the wall, so that the next request makes a new one.
RoomWallForm::~RoomWallForm()
{
    if (Type* walls = d.HasType("room_wall_form")) {
        // ShowRoomView stores the binding under a QWidget pointer, so the lookup uses that type
        // too.
        const Item binding = walls->HasItem(Value(static_cast<QWidget*>(this)));
        if (binding.IsNotNull())
            binding.Remove();
    }
}

void RoomWallForm::OnNewTicker(Item)
{
    UpdateSoon();
}

void RoomWallForm::OnTickerGone(Item)
{
    UpdateSoon();
}

// A ticker list arrives as many store changes; the wall is drawn once they
// are done.
void RoomWallForm::UpdateSoon()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(this, &RoomWallForm::UpdateText, Qt::QueuedConnection);
}

// Newest first on alternating white and grey rows, each text escaped and
// followed by its author in the user-name colour.
void RoomWallForm::UpdateText()
{
    // Cleared before the store is read, so that a change after this drawing can queue another one.
    m_updatePending = false;
    QTextBrowser* view = mp_ui->textBrowser;
    view->setUpdatesEnabled(false);
    view->clear();
    QString html = "<table>";
    int row = 0;
    const QString color = ChatLine::ChatColor("chat_username");
    for (const Item& ticker : m_roomItem.GetItems("room_ticker").SortNumericBy("room_ticker_order", false)) {
        // A ticker still lacking its text or author is skipped before the row number grows, so the
        // stripes keep alternating over the rows shown.
        if (ticker["room_ticker_text"].IsNull() || ticker["user"].IsNull())
            continue;
        ++row;
        html += QString("<tr width=\"%100\"><td bgcolor=") + (row % 2 == 1 ? "#ffffff" : "#d3d3d3") + ">";
        html += "<b><big>" + EscapeHTML(ticker["room_ticker_text"].AsString()) + "</big></b><font color=\"" + color +
                "\"> -" + EscapeHTML(ticker["user"].AsString()) + "</font></td></tr>";
    }
    html += "</table>";
    ChatLine::AppendHtml(view, html);
    // Back to the top, where the newest text stands.
    view->moveCursor(QTextCursor::Start);
    view->setUpdatesEnabled(true);
}

void RoomWallForm::OnEnterPressed()
{
    // A line of blanks only counts as empty: nothing is sent and the line stays as it is.
    const QString text = mp_ui->lineEdit->text().trimmed();
    if (text.isEmpty())
        return;
    if (gp_server)
        gp_server->SetRoomTicker(m_room, text);
    mp_ui->lineEdit->clear();
}

/*
 * Handles the server messages about searches, the distributed network and the user's own
 * privileges. Each handler takes its fields from the reader in wire order and passes them on as a
 * signal. Two handlers also store what they read before they emit, so a slot that runs directly
 * already finds the new state.
 */
#include "Server.h"
#include "ServerItems.h"
#include "ServerMessageReader.h"
#include "store/Settings.h"

using namespace ServerItems;

void Server::OnFileSearch(ServerMessageReader& io_reader)
{
    // Read in separate statements because C++ leaves the order of argument evaluation open;
    // reading inside the emit could swap the user and the search text.
    const QString user = io_reader.Str();
    const quint32 token = io_reader.U32();
    const QString search = io_reader.Str();
    emit DirectFileSearch(user, token, search);
}

void Server::OnWishListWait(ServerMessageReader& io_reader)
{
    emit WishListWait(io_reader.U32());
}

void Server::OnParentMinSpeed(ServerMessageReader& io_reader)
{
    emit DNetParentMinSpeed(io_reader.I32());
}

void Server::OnParentSpeedConnectionRatio(ServerMessageReader& io_reader)
{
    emit DNetParentSpeedConnectionRatio(io_reader.I32());
}

void Server::OnDNetDeliveryReport(ServerMessageReader& io_reader)
{
    emit DNetDeliveryReport(io_reader.I32());
}

void Server::OnDNetReset(ServerMessageReader&)
{
    emit DNetReset();
}

void Server::OnDNetMessage(ServerMessageReader& io_reader)
{
    emit DNetMessage(io_reader.Stream());
}

void Server::OnPossibleParents(ServerMessageReader& io_reader)
{
    const auto entries = io_reader.Pairs<TCPAddress>();
    // The signal carries a std::list, so the pairs of name and address are copied over in the
    // order the server sent them.
    DNetParentList parents(entries.begin(), entries.end());
    emit DNetPossibleParents(parents);
}

void Server::OnOwnPrivilegesStatus(ServerMessageReader& io_reader)
{
    const qint32 seconds = io_reader.I32();
    Settings::Set("privileges_time_left", QString::number(seconds));
    // A value of 3600 stores "3600" and marks the user as a supporter; with 0 only the time left
    // is written.
    if (seconds > 0)
        Settings::Set("is_supporter", "yes");
    emit ReceivedOwnPrivilegesStatus(seconds);
}

void Server::OnSearchCorrelations(ServerMessageReader& io_reader)
{
    const QString search = io_reader.Str();
    const auto related = io_reader.Pairs<qint32>();
    Type* texts = OptionalType("search_request_text");
    Type* correlations = OptionalType("search_correlation");
    Type* correlationTexts = OptionalType("correlation_text");
    Type* ranks = OptionalType("correlation_rank");
    // The types are optional: if one is missing nothing is stored, but the signal below is still
    // sent.
    if (texts && correlations && correlationTexts && ranks) {
        const Item text = texts->GetItem(Value(search));
        // The answer replaces the earlier one. Without this, repeated answers for the same text
        // would pile up; an empty answer leaves the text with no correlations.
        text.GetItems("search_correlation").Remove();
        for (const auto& entry : related) {
            // Each entry gets its own item joining text and rank, so the same related text can
            // have rank 5 under one search and 2 under another.
            const Item correlation = correlations->NewItem();
            text.Connect(correlation);
            correlation.Connect(correlationTexts->GetItem(Value(entry.first)));
            correlation.Connect(ranks->GetItem(Value(entry.second)));
        }
    }
    emit SearchCorrelations(search);
}

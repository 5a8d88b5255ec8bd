#pragma once

// The Search tab, shown, in a store with the schema of the whole client, results
// views opened on it and filled with replies stored as the shares component
// stores them: the ground of the search views' benchmarks.

#include "server/Server.h"
#include "shares/SharesSchema.h"
#include "store/Data.h"
#include "store/DelayedInvoker.h"
#include "store/Settings.h"
#include "transfers/TransferSchema.h"
#include "views/search/SearchForm.h"
#include "views/search/SearchResultsForm.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <random>

namespace bench {

inline SearchForm& SearchTab()
{
    static SearchForm* tab = [] {
        Settings::DeclareTypes();
        Server::CreateData();
        SharesSchema::Declare();
        TransferSchema::Declare();
        new DelayedInvoker(nullptr);
        auto* form = new SearchForm;
        form->Init();
        // Shown, so that the trees do their layout work as on the screen.
        form->resize(1000, 700);
        form->show();
        return form;
    }();
    return *tab;
}

inline SearchResultsForm* OpenSearchView(bool i_flat)
{
    static unsigned int nextToken = 1;
    SearchForm& tab = SearchTab();
    Settings::Set("use_old_style_search_results", i_flat ? "yes" : "no");
    const unsigned int token = nextToken++;
    const QString text = QString("bench %1").arg(token);
    d.GetType("search_request")->NewItem(Value(token)).Connect(d.GetType("search_request_text")->GetItem(Value(text)));
    tab.CreateSearchForm(token, text, GlobalSearch);
    return qobject_cast<SearchResultsForm*>(tab.findChild<QTabWidget*>("searchTabControl")->currentWidget());
}

inline Item Valued(const char* i_type, const QString& i_value)
{
    return d.GetType(i_type)->GetItem(Value(i_value));
}

// One reply of i_results results from one of i_users users; every seventh
// user's folders are rock.
inline Item StoreReply(unsigned int i_token, int i_reply, int i_users, int i_results, std::mt19937& io_random)
{
    const int user = i_reply % i_users;
    const Item results = d.GetType("search_results")->NewItem();
    results.Connect(d.GetType("search_request")->HasItem(Value(i_token)));
    results.Connect(Valued("user", QString("user%1").arg(user)));
    results.Connect(Valued("search_results_user_available", io_random() % 3 == 0 ? "yes" : "no"));
    results.Connect(Valued("search_results_user_speed", QString::number(io_random() % 2000000)));
    results.Connect(Valued("search_results_uploads_in_queue", QString::number(io_random() % 40)));
    const QString genre = user % 7 == 0 ? "rock" : "jazz";
    for (int i = 0; i < i_results; ++i) {
        const Item result = d.GetType("search_result")->NewItem();
        result.Connect(
            Valued("search_result_file_folder", QString("music\\%1\\artist%2\\album%3").arg(genre).arg(user).arg(i_reply % 7)));
        result.Connect(Valued("search_result_file_name", QString("track %1 %2.mp3").arg(i_reply).arg(i)));
        result.Connect(Valued("file_size", QString::number(io_random() % 20000000)));
        result.Connect(Valued("bitrate", QString::number(128 + io_random() % 193)));
        results.Connect(result);
    }
    return results;
}

inline double TimeMs(const std::function<void()>& i_work)
{
    QElapsedTimer timer;
    timer.start();
    i_work();
    return timer.nsecsElapsed() / 1e6;
}

inline void CloseSearchView(SearchResultsForm* ip_view)
{
    auto* tabs = SearchTab().findChild<QTabWidget*>("searchTabControl");
    SearchTab().OnTabCloseRequested(tabs->indexOf(ip_view));
}

} // namespace bench

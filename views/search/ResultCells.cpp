/*
 * Formats values of a reply and its results as cell texts, leaving the cell blank where a speed or
 * size is zero.
 */
#include "ResultCells.h"

#include "store/GeneralFunctions.h"

namespace ResultCells {

QString FreeText(const Item& i_results)
{
    if (i_results.HasItem("search_results_user_available").AsString() == "yes")
        return "Y";
    return i_results.HasItem("search_results_uploads_in_queue").AsString();
}

QString SpeedText(const Item& i_results)
{
    const qint64 speed = i_results.HasItem("search_results_user_speed").AsInt64();
    if (speed == 0)
        return QString();
    // A stored speed of 1536 gives 1.5, shown as "1.5".
    return QString("%1").arg(double(speed) * (1.0 / 1024), 0, 'f', 1);
}

QString SizeText(const Item& i_result)
{
    const qint64 size = i_result.HasItem("file_size").AsInt64();
    return size == 0 ? QString() : CommafyNumber(size);
}

} // namespace ResultCells

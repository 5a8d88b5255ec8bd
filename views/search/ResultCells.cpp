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
    return QString("%1").arg(double(speed) * (1.0 / 1024), 0, 'f', 1);
}

QString SizeText(const Item& i_result)
{
    const qint64 size = i_result.HasItem("file_size").AsInt64();
    return size == 0 ? QString() : CommafyNumber(size);
}

QString AttributesText(const Item& i_result)
{
    QString text;
    const Item bitrate = i_result.HasItem("bitrate");
    if (bitrate.IsNotNull())
        text = bitrate.AsString();
    const QString mode = i_result.HasItem("bitrate_mode").AsString();
    if (mode == "vbr")
        text += " VBR";
    else if (mode == "cbr")
        text += " CBR";
    const Item length = i_result.HasItem("length_seconds");
    if (length.IsNotNull())
        text += ", " + FormatSeconds(long(length.AsInt64()));
    return text;
}

} // namespace ResultCells

// MP3 files go to the worker for a survey until one gives a result; the
// result is kept on the file's record.
#include "SharedFoldersManager.h"

#include "FolderListing.h"
#include "store/Log.h"
#include "store/NameText.h"

// Only the exact endings ".mp3" and ".MP3" count, after at least one
// character of name.
void SharedFoldersManager::RequestSurveyWhenMp3(const Item& i_file, const QString& i_folder, const QString& i_name)
{
    if (i_name.size() > 4 && (i_name.endsWith(QLatin1String(".mp3")) || i_name.endsWith(QLatin1String(".MP3"))) &&
        !i_file.IsConnected("is_scanned"))
        emit MP3ScanRequired(EntryPath(i_folder, i_name));
}

void SharedFoldersManager::OnMP3Scanned(QString i_file, int /*i_mpegVersion*/, QString /*i_channelMode*/,
                                        int /*i_frequency*/, bool i_isVBR, int i_bitrate)
{
    Log("MP3 Scanning", 1, QString("Scanned %1").arg(NameText::Shown(i_file)));
    const Item file = GetSharedFileItem(i_file);
    if (file.IsNull())
        return;
    file += d.GetType("bitrate_mode")->GetItem(Value(i_isVBR ? "vbr" : "cbr"));
    file += d.GetType("bitrate")->GetItem(Value(i_bitrate));
    file += d.GetType("is_scanned")->GetGlobalNullItem();
}

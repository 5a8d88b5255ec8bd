#pragma once

#include "Mp3Vote.h"

#include <QString>
#include <functional>

// Surveys the MP3 file at the path: walks its frames from the first header
// that the next one confirms (so tags, junk and audio bytes never count),
// hopping by the length each header announces, and votes over the headers
// walked. False, with nothing reported, for a file that is not a readable
// regular file, is empty, holds no confirmed header, is MPEG-2.5, or when
// i_quitRequested answers true; it is asked between blocks of reading.
bool SurveyMp3(const QString& i_path, const std::function<bool()>& i_quitRequested, Mp3Summary& o_summary);

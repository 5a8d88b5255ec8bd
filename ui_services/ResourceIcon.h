#pragma once

#include <QIcon>
#include <QString>

// The icon of one of the program's image resources, made on first use and
// handed out again for every later use of the same path. A QIcon made anew
// from a path loads its image anew, and every size the platform renders from
// it (window, task bar, tray) enters the toolkit's pixmap cache under keys of
// its own: an icon set again every second, as the event alert does, would
// fill that cache with copies of the same few images. One QIcon per path
// finds what it rendered before. For resource paths only: the set of them is
// small and fixed.
const QIcon& ResourceIcon(const QString& i_path);

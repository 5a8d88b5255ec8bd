#pragma once

// Does what Qt does when the desktop's session manager asks the program to
// commit its data: emits commitDataRequest and, when fallback session
// management is on, tries to close every window.
void RequestCommitData();

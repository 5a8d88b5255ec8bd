#pragma once

// Raises the process's soft limit on open descriptors to its hard limit, so
// that many peers at once run into the limit as late as the system allows.
void RaiseDescriptorLimit();

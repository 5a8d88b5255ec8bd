#pragma once

class QTimer;

// Makes a timer emit timeout() now, as if its interval had passed, so that
// tests drive periodic slots without waiting.
void FireTimer(QTimer* ip_timer);

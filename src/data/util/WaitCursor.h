#pragma once
// The application-wide wait cursor for the duration of a scope, restored on every way out. Without
// a GUI application (tools, benchmarks) it does nothing.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_active;
};

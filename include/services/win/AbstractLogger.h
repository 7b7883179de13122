#ifndef SERVICES_WIN_ABSTRACTLOGGER_H
#define SERVICES_WIN_ABSTRACTLOGGER_H

// The logging interface: every trace line and every check report is printed
// through it. The order of the operations is the order of the table of
// virtual operations and must not change.
class AbstractLogger {
public:
    // One complete line: printf-style message behind the logger's prefix,
    // ended by the logger's line end.
    virtual void PrintLine(const char* format, ...) = 0;
    // A printf-style text with no prefix and no line end added; each line
    // feed in it becomes the logger's line end.
    virtual void PrintText(const char* format, ...) = 0;
    virtual ~AbstractLogger() {}
};

#endif

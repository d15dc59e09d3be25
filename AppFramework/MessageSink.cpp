#include "MessageSink.h"

#include <cstdio>

MessageSink& Messages()
{
    static MessageSink sink{
        [](const QString& caption, const QString& text) {
            std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        },
        [](const QString& text) {
            std::fprintf(stderr, "? %s\n", text.toUtf8().constData());
            return false;
        },
        [](MsgKind, const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); },
        nullptr,   // errorReport: goes to systemError or message until a window layer takes it
        nullptr,   // systemInfo: goes to systemError until a window layer takes it
    };
    return sink;
}

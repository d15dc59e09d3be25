#pragma once
#include <QString>
#include <functional>
#include <memory>

class TDeadline;

// The engine of the process as a whole, apart from any one attachment.
namespace FbEngine {

// The embedded engine keeps its lock tables, trace and monitoring memory in
// this folder instead of the machine's shared one (FIREBIRD_LOCK). Whatever
// a process before left there is removed: the caller must be the only user
// of the folder (the data folder's instance lock). Called before the client
// library is first used. Returns why it could not, in Bulgarian, or an
// empty text.
QString UsePrivateLockFolder(const QString& folder);

// From now until StopWatchingCalls(), an attachment, database creation or
// service attachment that gets no answer within ms runs onSilence on a
// thread of its own (the caller is stuck in the engine).
void WatchCalls(int ms, std::function<void()> onSilence);
void StopWatchingCalls();

// Stops the engine's and the client library's threads, waiting at most ms.
void Shutdown(int ms);

// Marks one call into the engine that WatchCalls watches.
class Call {
public:
    Call();
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    std::unique_ptr<TDeadline> m_deadline;
};

} // namespace FbEngine

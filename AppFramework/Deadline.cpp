#include "Deadline.h"

#include <chrono>

TDeadline::TDeadline(int ms, std::function<void()> action)
{
    m_thread = std::thread([this, ms, action = std::move(action)] {
        std::unique_lock lock(m_lock);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_cancelled; })) return;
        lock.unlock();
        action();
    });
}

TDeadline::~TDeadline()
{
    cancel();
}

void TDeadline::cancel()
{
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void TDeadline::Detached(int ms, std::function<void()> action)
{
    std::thread([ms, action = std::move(action)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        action();
    }).detach();
}

#pragma once
// The ports through which a lower layer calls upward (repaint, draw, ask,
// show a dialog). Each layer keeps its ports in one struct and reports them
// here; the program's composition root fills every port at start-up and
// lists the required ones that stayed empty.
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct PortState {
  std::string name;  // "layer.port"
  bool required;
  bool filled;
};
using PortReport = std::vector<PortState>;

// The names of the required ports of REPORT that are empty.
inline std::vector<std::string> MissingPorts(const PortReport& report) {
  std::vector<std::string> missing;
  for (const PortState& p : report)
    if (p.required && !p.filled) missing.push_back(p.name);
  return missing;
}

// Observers of one event of a lower layer. Notify calls every observer in the
// order they were added, on the caller's thread; observers may be added and
// removed from any thread, but not from inside a notification.
template <typename... Args>
class ObserverList {
 public:
  using Observer = std::function<void(Args...)>;
  using Token = unsigned;

  Token Add(Observer observer) {
    std::lock_guard lock(m_mutex);
    m_observers.emplace_back(++m_next, std::move(observer));
    return m_next;
  }
  void Remove(Token token) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_observers.clear();
  }
  bool Empty() const {
    std::lock_guard lock(m_mutex);
    return m_observers.empty();
  }
  void Notify(Args... args) const {
    std::vector<std::pair<Token, Observer>> observers;
    {
      std::lock_guard lock(m_mutex);
      observers = m_observers;
    }
    for (const auto& entry : observers) entry.second(args...);
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<Token, Observer>> m_observers;
  Token m_next = 0;
};

// The platform's own ports: the user-interface services, the string loader of
// the boxes, the frame message sink and the UI thread's message pump.
void ReportPlatformPorts(PortReport& report);

}  // namespace platform

// The page command queue: queueing with replacement and priority, the
// one-command-per-check sending, the handling of the page's result, and the
// saved form of the kinds that outlive the process. It knows the page only
// through the send function it is given, and the store only as the
// preferences store it is given; the service object owns it and hands it
// over whole to the service object that replaces it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/client/core/CommandInfo.h"
#include "quorvel/engine/web/WebView.h"

namespace quorvel::engine {
class FilePrefs;
}

namespace quorvel {

class CommandQueue {
public:
    using Queue = std::vector<std::shared_ptr<CommandInfo>>;
    using ResultCallback = std::function<void(const engine::WebViewResult&)>;

    static constexpr int MAX_DELAYED_CONFIRMATIONS = 10;
    static constexpr size_t MAX_QUEUE_LENGTH = 100;
    static constexpr float REQUESTS_SAVE_TIME = 60.0f;
    static constexpr float CHECK_QUEUE_PERIOD = 1.0f;
    /// The preferences key of the saved form.
    static constexpr const char* PREFS_KEY = "QV_commands";

    /// What the queue needs of its owner.
    struct Hooks {
        /// Whether the page said it is ready for commands.
        std::function<bool()> pageReady;
        /// Hands one command's code to the page; `done` hears the page's
        /// result (or never, when the page goes first). False when nothing
        /// was sent: the command stays queued as it was.
        std::function<bool(const std::string& code, ResultCallback done)> send;
        /// The page took `cmd` (a login is remembered from here).
        std::function<void(const CommandInfo& cmd)> accepted;
        /// A line for the web view's log.
        std::function<void(const std::string& line)> note;
    };

    CommandQueue(Hooks hooks, engine::FilePrefs& store);
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    /// The new owner's hooks after a hand-over. Every command sent by the
    /// previous owner is unsent again: its page went with it.
    void HandOverTo(Hooks hooks);

    /// Queues `info`: it replaces a queued command of its kind (never the
    /// head), goes in front when `highPriority`, and at the length limit the
    /// oldest report gives way.
    void Add(std::shared_ptr<CommandInfo> info, bool highPriority);
    /// Removes this very command (a confirmed report).
    void Remove(const CommandInfo* cmd);
    bool Holds(const CommandInfo* cmd) const;
    const Queue& Commands() const { return m_Queue; }

    /// Sends the first command that may go now, if the page is ready.
    void Check();
    /// The per-frame part: the periodic check and the save when due.
    void Update(float deltaTime, double realtime);

    /// Writes the saved kinds (and those read and not yet appended) to the store.
    void Save(double realtime);
    /// Reads the saved form into the commands waiting to be appended; a
    /// request id already held is left out.
    void ReadSaved();
    /// Appends what ReadSaved read (the page can take commands now).
    void AppendLoaded();

private:
    void TellReplaced(const std::shared_ptr<CommandInfo>& cmd, bool immediateToo);
    void DropOldReportAtLimit();
    void NoteChange(const CommandInfo& cmd);
    bool IsDouble(const CommandInfo& cmd, const Queue& also) const;
    void HandleResult(const std::shared_ptr<CommandInfo>& cmd, uint64_t serial,
                      const engine::WebViewResult& r);

    Hooks m_Hooks;
    engine::FilePrefs& m_Store;
    Queue m_Queue;
    /// Read from the saved form and not yet appended: saved with the queue
    /// meanwhile, so a save in between does not drop them.
    Queue m_Loading;
    bool m_SaveWanted = false;
    double m_LastSaveTime = 0;
    float m_SinceCheck = 0;
};

}  // namespace quorvel

// One row of the guild screen's member table: the member's name and the
// buttons that the player's and the member's standing allow.
#pragma once

#include <vector>

#include "quorvel/client/core/SocialRecords.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/TextLabel.h"

namespace examples {

class QuorvelExampleGuilds;

class QuorvelGuildMemberRow : public quorvel::engine::Component {
public:
    quorvel::engine::Button* _leaveGuild = nullptr;
    quorvel::engine::Button* _deleteGuild = nullptr;
    quorvel::engine::Button* _approveMember = nullptr;
    quorvel::engine::Button* _rejectMember = nullptr;
    quorvel::engine::Button* _kickMember = nullptr;
    quorvel::engine::Button* _cancelRequest = nullptr;
    quorvel::engine::TextLabel* _memberName = nullptr;

    /// The row's edges inside the table it is put under (canvas units).
    float offsetLeft = 0;
    float offsetRight = 0;
    float height = 44;

    void Init(QuorvelExampleGuilds* parent) { _parent = parent; }
    /// Shows the member and activates the buttons for the two standings.
    void FillIn(const quorvel::GuildMemberInfo& memberInfo, quorvel::GroupPlayerState state,
                bool isMe);
    const quorvel::GuildMemberInfo& memberInfo() const { return _memberInfo; }

    /// Remembers where the row's controls sit in the row as they are now:
    /// x from the row's left edge, or from its right edge for `fromRight`.
    void Place(quorvel::engine::Button* button, float x, float y, float width, float h, bool fromRight);
    void PlaceLabel(quorvel::engine::TextLabel* label, float x, float y, float width, float h);
    /// Lays the row's controls out at its Transform under its table.
    void ApplyLayout();

    void Start() override;
    void Update() override { ApplyLayout(); }

private:
    QuorvelExampleGuilds* _parent = nullptr;
    quorvel::GuildMemberInfo _memberInfo;
    struct Slot {
        quorvel::engine::Button* button;
        quorvel::engine::TextLabel* label;
        float x, y, width, height;
        bool fromRight;
    };
    std::vector<Slot> m_Slots;
};

}  // namespace examples

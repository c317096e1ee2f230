// The member row: its button table and its layout under the member table.
#include "examples/QuorvelGuildMemberRow.h"

#include "examples/QuorvelExampleGuilds.h"
#include "examples/UiArea.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Transform.h"

namespace examples {

using quorvel::GroupPlayerState;

namespace {
// Switches the button's whole game object, not just its click handler. A button that is not set is
// skipped, so FillIn can name all six without checking.
void Activate(quorvel::engine::Button* b, bool on) {
    if (b)
        b->gameObject().SetActive(on);
}
}  // namespace

// Each handler looks at _parent when it is clicked, not when it is wired, so Init may run before
// or after Start. A click on a row without a parent does nothing.
void QuorvelGuildMemberRow::Start() {
    if (_leaveGuild)
        _leaveGuild->onClick = [this] {
            if (_parent)
                _parent->LeaveGuild();
        };
    // Withdrawing a join request goes through the same parent call as leaving a guild.
    if (_cancelRequest)
        _cancelRequest->onClick = [this] {
            if (_parent)
                _parent->LeaveGuild();
        };
    if (_deleteGuild)
        _deleteGuild->onClick = [this] {
            if (_parent)
                _parent->DeleteGuild();
        };
    // The three member buttons read _memberInfo at the moment of the click, so they act on the
    // member of the latest FillIn even when the row is reused for somebody else.
    if (_approveMember)
        _approveMember->onClick = [this] {
            if (_parent)
                _parent->ApproveMember(_memberInfo);
        };
    if (_rejectMember)
        _rejectMember->onClick = [this] {
            if (_parent)
                _parent->RejectMember(_memberInfo);
        };
    if (_kickMember)
        _kickMember->onClick = [this] {
            if (_parent)
                _parent->KickMember(_memberInfo);
        };
    ApplyLayout();
}

// Here state is the standing of the player using the screen, while memberInfo.State() is that of
// the member shown in the row. Mixing them up would offer the wrong buttons.
void QuorvelGuildMemberRow::FillIn(const quorvel::GuildMemberInfo& memberInfo,
                                   GroupPlayerState state, bool isMe) {
    _memberInfo = memberInfo;
    if (_memberName)
        _memberName->text = memberInfo.DisplayName();
    // Everything is switched off first because a row can be filled again; a button left over from
    // the previous member would otherwise stay visible.
    for (auto* b :
         {_leaveGuild, _deleteGuild, _approveMember, _rejectMember, _kickMember, _cancelRequest})
        Activate(b, false);
    // The player's own row gets exactly one button: cancel for a pending request, delete for a
    // SuperAdmin, leave for any other state. On someone else's row only a SuperAdmin gets buttons.
    if (isMe) {
        if (state == GroupPlayerState::JoinRequest)
            Activate(_cancelRequest, true);
        else if (state == GroupPlayerState::SuperAdmin)
            Activate(_deleteGuild, true);
        else
            Activate(_leaveGuild, true);
    } else if (state == GroupPlayerState::SuperAdmin) {
        if (memberInfo.State() == GroupPlayerState::JoinRequest) {
            Activate(_approveMember, true);
            Activate(_rejectMember, true);
        } else {
            Activate(_kickMember, true);
        }
    }
    ApplyLayout();
}

void QuorvelGuildMemberRow::Place(quorvel::engine::Button* button, float x, float y, float width, float h,
                                  bool fromRight) {
    // Slots are only added, never replaced, so each control should be placed once. The layout
    // itself changes at the next ApplyLayout.
    m_Slots.push_back({button, nullptr, x, y, width, h, fromRight});
}

void QuorvelGuildMemberRow::PlaceLabel(quorvel::engine::TextLabel* label, float x, float y, float width,
                                       float h) {
    m_Slots.push_back({nullptr, label, x, y, width, h, false});
}

// Runs from Start, FillIn and every Update, so the controls follow the row when its Transform
// moves.
void QuorvelGuildMemberRow::ApplyLayout() {
    quorvel::engine::Transform* table = transform().parent();
    auto* area = table ? table->gameObject().GetComponent<UiArea>() : nullptr;
    // Without a parent that carries a UiArea, the row is laid out as if its table were 600 units
    // wide.
    const float tableWidth = area ? area->size.x : 600;
    quorvel::engine::Vector3 at = transform().position();
    const float left = at.x + offsetLeft;
    const float right = at.x + tableWidth - offsetRight;
    // Transforms count y upwards and the layout counts it downwards, hence the sign change: a row
    // at y -50 has its top at 50.
    const float top = -at.y;
    for (const Slot& s : m_Slots) {
        // The layout takes the control's centre. With the row at x 100, a 600 wide table and
        // offsetRight 10, the right edge is 690; a right-hand slot with x 5 and width 80 starts at
        // 605 and is centred at 645.
        float x = s.fromRight ? right - s.x - s.width : left + s.x;
        quorvel::engine::UiLayout layout{
            {0, 0}, {x + s.width / 2, top + s.y + s.height / 2}, {s.width, s.height}};
        if (s.button)
            s.button->layout = layout;
        if (s.label)
            s.label->layout = layout;
    }
}

}  // namespace examples

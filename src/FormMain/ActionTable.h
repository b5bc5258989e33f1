#pragma once
// The 22 actions of a unit: their captions in the action selector and their Art.ini keys.
#include <array>
#include <cstdint>
#include <string_view>

namespace kestrova {

// The three integers of one action key, e.g. ready=0,30,1.
struct SequenceSlot {
    int32_t StartFrame = 0;
    int32_t FrameCount = 0;
    int32_t ThirdValue = 0;
    friend bool operator==(const SequenceSlot&, const SequenceSlot&) = default;
};

struct TActionEntry {
    std::string_view Caption;
    std::string_view Key;  // includes the "="
};

constexpr int ActionCount = 22;

// Indexed by action index, which is also the item index in the action selector.
inline constexpr std::array<TActionEntry, ActionCount> ActionTable{{
    {"Ready", "ready="},     {"Guard", "guard="},         {"Prone", "prone="},
    {"Down", "down="},       {"Crawl", "crawl="},         {"Walk", "walk="},
    {"Up", "up="},           {"Idle1", "idle1="},         {"Idle2", "idle2="},
    {"Die1", "die1="},       {"Die2", "die2="},           {"Die3", "die3="},
    {"Die4", "die4="},       {"Die5", "die5="},           {"FireUp", "fireUp="},
    {"FireProne", "fireProne="}, {"Paradrop", "paradrop="}, {"Cheer", "cheer="},
    {"Panic", "panic="},     {"Deployed", "deployed="},   {"DeployedFire", "deployedFire="},
    {"Undeploy", "undeploy="},
}};

// The order in which the keys are read from a sequence section (action indices). It
// decides which slots are already filled when a value fails to convert.
inline constexpr std::array<int, ActionCount> ActionReadingOrder{
    0, 1, 5, 7, 8, 2, 4, 9, 10, 11, 12, 13, 14, 15, 3, 6, 19, 20, 21, 17, 18, 16};

// The action index of a caption, compared without regard to ASCII letter case; -1 if none.
int FindActionByCaption(std::string_view caption);

}  // namespace kestrova

#pragma once
// The soul forge's steps: what one step streamed, the progress through the six steps that
// the creation wizard and the questionnaire share, and the pure rules over it.
#include "app/core/services/sse/soul_forge_sse.h"
#include "app/data/entity/soul_forge_entity.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// Keys in the order they first arrived.
struct OrderedTexts {
    QStringList keys{};
    QMap<QString, QString> texts{};

    bool isEmpty() const { return keys.isEmpty(); }
    qsizetype size() const { return keys.size(); }
    QString value(const QString &key) const { return texts.value(key); }
    bool contains(const QString &key) const { return texts.contains(key); }
    void append(const QString &key, const QString &piece);
    bool operator==(const OrderedTexts &) const = default;
};

struct SoulForgeStepData {
    std::optional<QString> sceneDescription{};
    OrderedTexts options{};
    QMap<qint64, QString> questions{};
    QMap<qint64, QString> answers{};

    bool operator==(const SoulForgeStepData &) const = default;
};

struct SoulForgePair {
    QString question{};
    QString answer{};
    bool operator==(const SoulForgePair &) const = default;
};

// The fields the wizard's and the questionnaire's states share. A choice map without an
// entry and one whose entry is absent mean the same.
struct SoulForgeProgress {
    static constexpr int kLastStep = 5;

    std::optional<QString> error{};
    int currentStep = 0;
    QMap<int, SoulForgeStepData> stepData{};
    QMap<int, QString> stepChoices{};
    QMap<int, QString> customInputs{};
    QMap<int, bool> skipChoices{};
    bool isStreamLoading = false;
    std::optional<SoulForgeSSEEvent> lastStreamEvent{};
    QList<SoulForgePair> presetQuestions{};
    QMap<int, QString> userModifiedAnswers{};

    SoulForgeStepData dataOf(int step) const { return stepData.value(step); }
    bool skipped(int step) const { return skipChoices.value(step, false); }
    // An option, own words that are not empty (spaces count) or the skip.
    bool isAnswered(int step) const;
    // The text of the step's chosen option, if it has one among its options.
    std::optional<QString> chosenText(int step) const;

    bool operator==(const SoulForgeProgress &) const = default;
};

namespace soul_forge {

// Clears what step `step` holds (step 5: its data, the pairs and the answers).
void clearStep(SoulForgeProgress &progress, int step);
// Applies one streamed event to the current step; it is kept as the last event.
void applyEvent(SoulForgeProgress &progress, const SoulForgeSSEEvent &event);
// The pairs by ascending id, skipping ids whose question and answer are both empty.
QList<SoulForgePair> presetPairs(const QMap<qint64, QString> &questions, const QMap<qint64, QString> &answers);
// The request for `step`. `skippedText`: the choice text of a skipped step (none: left out).
SoulForgeStepRequest stepRequest(const SoulForgeProgress &progress, int step, bool regenerate,
                                 std::optional<QString> userIntent, std::optional<QString> skippedText);

// "加载步骤内容失败: " or, for a refresh, "重新生成内容失败: ".
QString streamFailurePrefix(bool regenerate);

}  // namespace soul_forge
}  // namespace app

#pragma once
// How one withdrawal application reads on the earnings tab and in its detail: the
// status colours, the remark lines under a card, the detail banner, and the card
// itself, painted (the records list makes no widget per record).
#include "app/presentation/invites/withdraw_records.h"

#include <QRect>
#include <QRgb>
#include <QStringList>

class QPainter;

namespace app {

// The status text's colour: grey when cancelled, red when refused, else blue.
QRgb withdrawStatusColour(const WithdrawRecord &record);
// The payment text a card shows next to the status: only for an approved record.
std::optional<QString> shownPaymentText(const WithdrawRecord &record);
// The lines under a card's info rows, from the trimmed remark.
QStringList withdrawRemarkLines(const WithdrawRecord &record);

struct WithdrawBanner {
    QString icon;
    QString title;
    std::optional<QString> subtitle;
    QRgb background = 0;
    QRgb text = 0;
    bool operator==(const WithdrawBanner &) const = default;
};
// The detail dialog's banner by review and payment state.
WithdrawBanner withdrawBannerConfig(const WithdrawRecord &record);

class WithdrawRecordCard {
public:
    enum class Part { none, card, cancel, detail };

    struct Geometry {
        int height = 0;
        QRect cancel;  // empty unless the record can be cancelled
        QRect detail;
    };

    // Card-relative geometry at a width.
    static Geometry layout(const WithdrawRecord &record, int width);
    // `cancelling`: a spinner (at `spinnerPhase`) replaces "撤销申请".
    static void paint(QPainter &painter, const QRect &card, const WithdrawRecord &record, bool cancelling, int spinnerPhase,
                      Part hovered, bool focused);
};

}  // namespace app

#pragma once
// The application's colours and its one (light) theme. Widgets take colours from here,
// never from literals of their own.

#include "app/ui/kit/app_text_styles.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace app::ui {

// The colour roles of the theme's scheme (Material 3 names).
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, inverseSurface, onInverseSurface, inversePrimary;

    bool operator==(const ColorScheme &) const = default;
};

// The theme as a value: the scheme, the page background, the palette and default font
// that widgets read, and the text styles it carries as its extension.
struct AppTheme {
    QColor seed;
    QColor pageBackground;
    ColorScheme scheme;
    QPalette palette;
    QFont font;
    AppTextStyles textStyles = AppTextStyles::defaults();

    // Makes this theme the application's: palette, font and the page background.
    void apply(QApplication &application) const;
};

class AppColors {
public:
    AppColors() = delete;

    static QColor black05() { return withOpacity(0xFF000000, 0.05); }
    static QColor black10() { return withOpacity(0xFF000000, 0.1); }
    static QColor black50() { return withOpacity(0xFF000000, 0.5); }
    static QColor black60() { return withOpacity(0xFF000000, 0.6); }
    static QColor white10() { return withOpacity(0xFFFFFFFF, 0.1); }
    static QColor white20() { return withOpacity(0xFFFFFFFF, 0.2); }
    static QColor white30() { return withOpacity(0xFFFFFFFF, 0.3); }
    static QColor white70() { return withOpacity(0xFFFFFFFF, 0.7); }
    static QColor white80() { return withOpacity(0xFFFFFFFF, 0.8); }
    static QColor white90() { return withOpacity(0xFFFFFFFF, 0.9); }
    static QColor grey10() { return withOpacity(0xFF9E9E9E, 0.1); }
    static QColor grey20() { return withOpacity(0xFF9E9E9E, 0.2); }
    static QColor grey70() { return withOpacity(0xFF9E9E9E, 0.7); }
    static QColor primary20() { return withOpacity(0xFF0068FD, 0.2); }
    static QColor divider1() { return withOpacity(0xFFEEE2F6, 0.7); }

    static AppTheme lightTheme();

    // The base colour with alpha = opacity x 255, rounded half away from zero.
    static QColor withOpacity(QRgb base, double opacity);
};

// Colours the kit's views use, each named once here.
namespace palette {
inline constexpr QRgb primary = 0xFF0068FD;
inline constexpr QRgb secondary = 0xFF13C2C2;
inline constexpr QRgb error = 0xFFF5222D;
inline constexpr QRgb onSurface = 0xFF333333;
inline constexpr QRgb pageBackground = 0xFFEBEBEB;
inline constexpr QRgb pageBackgroundLight = 0xFFEEF2F6;
inline constexpr QRgb placeholderFill = 0xFFFAFAFA;
inline constexpr QRgb symbolGrey = 0xFF999999;
inline constexpr QRgb textGrey = 0xFF666666;
inline constexpr QRgb stateGrey = 0xFF9E9E9E;
inline constexpr QRgb unauthIcon = 0xFFE0E0E0;
inline constexpr QRgb unauthText = 0xFFBDBDBD;
inline constexpr QRgb gradientStart = 0xFF7CEEFF;
inline constexpr QRgb gradientEnd = 0xFF295EFF;
inline constexpr QRgb titleText = 0xFF111827;
inline constexpr QRgb navBorder = 0xFFF3F4F6;
inline constexpr QRgb closeButtonFill = 0xFFE5E7EB;
inline constexpr QRgb closeSymbol = 0xFF374151;
inline constexpr QRgb frosted = 0x80FFFFFF;
inline constexpr QRgb barBackground = 0xFFF8F8F8;
inline constexpr QRgb barBorder = 0xFFE8E8E8;
inline constexpr QRgb ink = 0xFF13161F;
inline constexpr QRgb iconDark = 0xD813161F;
inline constexpr QRgb hintText = 0x7F1D1D23;
inline constexpr QRgb secondaryText = 0xBF13161F;
inline constexpr QRgb searchFill = 0xFFEBEBEB;
inline constexpr QRgb selectedRow = 0xFFEBEBEB;
inline constexpr QRgb pinnedRow = 0xFFE5E7EB;
// Behind the picture viewer's back button and counter, so they read on a light picture.
inline constexpr QRgb viewerBarVeil = 0x66000000;
// The open conversation.
inline constexpr QRgb selectedConversation = 0xFFEBEBEB;
// The user's own chat bubble, in every chat: the deep blue, under white text.
inline constexpr QRgb userBubble = 0xFF0C3B72, errorOnUserBubble = 0xFFFFA39E;
// The dark call to action of the avatar creation: deep blue to near-black, left to right.
inline constexpr QRgb darkGradientStart = 0xFF0C3B72, darkGradientEnd = 0xFF13161F;
// A red that reads at 5.5:1 on white, for a failure that is the message's only sign.
inline constexpr QRgb errorOnWhiteStrong = 0xFFCF1322;
inline constexpr QRgb badge = 0xFFFF4D1C;
inline constexpr QRgb actionDelete = 0xFFFF4D1C;
inline constexpr QRgb actionPin = 0xFFFF951C;
inline constexpr QRgb pinnedIcon = 0xFF0C3B72;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb transparent = 0x00000000;
inline constexpr QRgb webProgress = 0xFF1A6FE8;
inline constexpr QRgb progressTrack = 0xFFEEEEEE;
inline constexpr QRgb webPageBackground = 0xFFF7F7F7;
inline constexpr QRgb linkBlue = 0xFF2196F3;
inline constexpr QRgb dialogNote = 0xFF757575;
// The edge of a card that is a window of its own, over pages as white as it is.
inline constexpr QRgb dialogEdge = 0xFFD1D5DB;
inline constexpr QRgb successGreen = 0xFF4CAF50;
inline constexpr QRgb errorSymbol = 0xFFEF5350;
inline constexpr QRgb errorText = 0xFFF44336;
inline constexpr QRgb exportTileBorder = 0xFF2994FF;
inline constexpr QRgb exportTileSelected = 0xFFF4FCFF;
inline constexpr QRgb tabInactive = 0xFFB1B1B1;
// The snack bar: its dark panel, its red, orange and green panels and the action's text.
inline constexpr QRgb snackBarFill = 0xE0000000, snackBarRed = 0xFFF44336, snackBarOrange = 0xFFFF9800,
                      snackBarGreen = 0xFF4CAF50, snackBarAction = 0xFF90CAF9;
// Invitations and withdrawals: amounts, review states and their banners.
inline constexpr QRgb moneyOrange = 0xFFFF7D1A;
// The pay sheet's price box: pale orange to pale red, under an orange border.
inline constexpr QRgb payPriceFrom = 0xFFFFF7ED, payPriceTo = 0xFFFFEDEB, payPriceBorder = 0xFFFFC58A;
inline constexpr QRgb reviewGrey = 0xFF9CA3AF;
inline constexpr QRgb reviewRed = 0xFFFF4D4F;
inline constexpr QRgb reviewBlue = 0xFF2994FF;
inline constexpr QRgb reviewAmber = 0xFFFAAD14;
inline constexpr QRgb bannerGrey = 0xFFF5F5F5;
inline constexpr QRgb bannerRed = 0xFFFFF1F0;
inline constexpr QRgb bannerBlue = 0xFFE6F7FF;
inline constexpr QRgb bannerAmber = 0xFFFFFBE6;
// The phone's withdrawal records: review and payment colours, and the points page.
inline constexpr QRgb statusAmber = 0xFFF59E0B, statusGreen = 0xFF22C55E, statusRed = 0xFFEF4444, statusGrey = 0xFF9CA3AF,
                      statusLightGrey = 0xFFE5E7EB, statusBlue = 0xFF3B82F6, infoBoxFill = 0xFFF9FAFB;
inline constexpr QRgb invitesPanel = 0xFFF7F8FA;
inline constexpr QRgb inviteHeadStrip = 0xFFEAF4FF;
inline constexpr QRgb fieldFill = 0xFFF5F6F8;
inline constexpr QRgb faintText = 0xFFBFBFBF;
inline constexpr QRgb rewardChipSelected = 0xFF2994FF;
inline constexpr QRgb rewardInk = 0xFF003165;
inline constexpr QRgb rewardButtonLight = 0xFF6FC3FF;
inline constexpr QRgb rewardButtonDark = 0xFF1F6FFF;
inline constexpr QRgb feedbackSubmit = 0xFF2994FF;
inline constexpr QRgb voicePicked = 0xFF3B82F6;  // the voice picker's tick and "完成"
inline constexpr QRgb cloneWave = 0xFF0D1B32;
inline constexpr QRgb cloneHint = 0xFFFC952D;
// History lists: session rows, text cards, search boxes, keyword hits.
inline constexpr QRgb historyRow = 0xFFE5E7EB;
inline constexpr QRgb historyCard = 0xB3E6ECF4;
inline constexpr QRgb historySearchCard = 0xFFEEF2F6;
inline constexpr QRgb historySearchBox = 0xFFE8E8E8;
inline constexpr QRgb historyDivider = 0xFFE9E9E9;
inline constexpr QRgb historyHit = 0xFFF5222D;
inline constexpr QRgb historyTime = 0xFF9CA3AF;
// The avatar page: the selected avatar's ring and the member card.
inline constexpr QRgb avatarRing = 0xFF2994FF, memberCardStart = 0xFF4C8DFF, memberCardEnd = 0xFF1F5FE0, voiceTileIdle = 0x7F13161F;
// The full avatar editor: page, idle save pill and pills, field frames, the bound voice,
// the upload mark, failures, and the picker's selected folder.
inline constexpr QRgb editorPage = 0xFFF8FAFC, editorIdle = 0xFFD1D5DB, editorPill = 0xFFF3F4F6, editorField = 0xFFE5E7EB,
                      editorHint = 0xFF9CA3AF, editorLabel = 0xFF374151, editorInk = 0xFF1F2937, editorVoice = 0xFF10B981,
                      editorFailure = 0xFFEF4444, editorFolder = 0xFFEFF6FF;
// Discovery: the avatar card's shade, chips and buttons; the world page's tabs and side bar.
inline constexpr QRgb cardShadeBottom = 0xCC000000, cardShadeMiddle = 0x66000000, cardChip = 0x33FFFFFF,
                      cardFollowCircle = 0x40FFFFFF, cardIntro = 0xD9FFFFFF, worldTabUnderline = 0xFF2994FF,
                      worldSidebar = 0xFFF7F8FA, worldLine = 0xFFEEEEEE, followMoreCircle = 0xFFE5E7EB;
// The phone home: its drawer's picture ring, member card text and band, search bar; the
// chat bar's rim; the editing card; the editor's panel.
inline constexpr QRgb drawerRing = 0xFFBFDBFE, memberInk = 0xFF5B3412, memberBand = 0xCC8A5A2B, drawerSearch = 0xFFF2F3F5,
                      chatRimStart = 0xFF7CEEFF, chatRimEnd = 0xFFB38CFF, editCard = 0x8013161F, homePanel = 0xE6FFFFFF,
                      genderPicked = 0xFF2994FF, menuDivider = 0xFFF0F0F0;
// The avatar completion chat: the avatar's bubble and its thinking and streaming marks.
inline constexpr QRgb completionReply = 0xFFF3F4F6, completionHint = 0xFF9CA3AF;
inline constexpr QRgb minePage = 0xFFF5F6F8, mineTile = 0xFFEAF3FF, mineChip = 0x99FFFFFF;
inline constexpr QRgb inspireCard = 0xFFF7F8FA, inspireCardBorder = 0xFFEEEEEE, inspireBulb = 0xFFFF9F1C,
                      inspireBulbTile = 0xFFFFF3E0, inspireTabLine = 0xFF2994FF, inspireNavy = 0xFF13233F,
                      inspireBarrier = 0x66000000, inspireBlueBg = 0xFFEFF5FF, inspireBlueGlow = 0xFF7FB2FF,
                      inspireBlueTitle = 0xFF1F4FB8, inspireBluePill = 0xFF5C93FF, inspireCyanBg = 0xFFEAFBFB,
                      inspireCyanGlow = 0xFF6FE3E0, inspireCyanTitle = 0xFF0E7C86, inspireCyanPill = 0xFF3CC8C8;
}  // namespace palette

}  // namespace app::ui

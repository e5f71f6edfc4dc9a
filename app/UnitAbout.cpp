/*
 * Builds the fixed-size About dialog and opens the program's web page from it. The constructor
 * puts centred lines into a sunken panel, with the close button below. The site line is a plain
 * label without a click signal, so the dialog installs itself as its event filter and turns a
 * left-button release into SiteLabelClick.
 */
#include "app/UnitAbout.h"

#include "platform/ui/CommandGuard.h"
#include "platform/ui/Controls.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

namespace velmorant {

namespace {

// Takes the width from the parent's present size, so the parent must have its geometry first: a
// panel 351 wide gives a line of 335.
QLabel* MakeCentredLine(QWidget* parent, const char* name, const QString& text, int top) {
    auto* label = Named(new QLabel(text, parent), name);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(8, top, parent->width() - 16, 20);
    return label;
}

} // namespace

TAbout::TAbout(QWidget* parent) : QDialog(parent) {
    Named(this, "TAbout");
    setWindowTitle(QStringLiteral("О программе"));
    SetWindowButtons(this, Qt::Dialog);
    setFixedSize(367, 263);

    infoPanel = Named(new QFrame(this), "Panel1");
    infoPanel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    infoPanel->setGeometry(8, 8, 351, 200);

    ProductLabel = MakeCentredLine(infoPanel, "ProductLabel", QStringLiteral("Velmorant"), 24);
    QFont bold = ProductLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.5);
    ProductLabel->setFont(bold);
    // The enlarged font needs more than the helper's 20 pixels; 28 from the top at 20 ends at 48,
    // clear of the version line at 60.
    ProductLabel->setGeometry(8, 20, infoPanel->width() - 16, 28);
    VersionLabel = MakeCentredLine(infoPanel, "VersionLabel", QStringLiteral("Версия 1.0"), 60);
    DeveloperLabel = MakeCentredLine(infoPanel, "DeveloperLabel",
                                     QStringLiteral("Разработчик: команда Velmorant"), 88);
    YearLabel = MakeCentredLine(infoPanel, "YearLabel", QStringLiteral("2026"), 116);

    SiteLabel = MakeCentredLine(infoPanel, "SiteLabel", QStringLiteral("Сайт программы:"), 156);
    SiteLabel->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    SiteLabel->setCursor(Qt::PointingHandCursor);
    SiteLabel->setToolTip(QString::fromLatin1(kProgramWebPage));
    SiteLabel->installEventFilter(this);

    CloseButton = Named(new QPushButton(QStringLiteral("Закрыть"), this), "CloseButton");
    CloseButton->setGeometry(139, 220, 89, 33);
    connect(CloseButton, &QPushButton::clicked, this, Guarded([this] { reject(); }));
}

bool TAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SiteLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        RunGuarded([this] { SiteLabelClick(); });
        // The release counts as handled and goes no further; other events take the usual path.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAbout::SiteLabelClick() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kProgramWebPage)));
}

} // namespace velmorant

#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace velmorant {

// The program's web page, opened from the About window.
inline constexpr char kProgramWebPage[] = "https://velmorant.example/";

class TAbout : public QDialog {
    Q_OBJECT

public:
    explicit TAbout(QWidget* parent = nullptr);

    // Opens the program's web page with the desktop's browser.
    void SiteLabelClick();

    QFrame* infoPanel;
    QLabel* ProductLabel;
    QLabel* VersionLabel;
    QLabel* DeveloperLabel;
    QLabel* YearLabel;
    QLabel* SiteLabel;
    QPushButton* CloseButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velmorant

#include "processing/ui/UnitRules.h"

#include "platform/ui/CommandGuard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WidgetText.h"
#include "processing/RulesWorkbook.h"
#include "text/JoinLines.h"
#include "text/Trim.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace velmorant {

TRules::TRules(const std::string& folder, CalcOffice& office, QWidget* parent)
    : QDialog(parent), folder_(folder), office_(office) {
    Named(this, "TRules");
    setWindowTitle(QStringLiteral("Правила обработки"));
    SetWindowButtons(this, Qt::Dialog);
    setFixedSize(520, 448);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Рабочая книга Excel"), this), "GroupBox1");
    GroupBox1->setGeometry(8, 8, 504, 54);
    Label1 = MakeLabel(GroupBox1, "Label1", "* Имя :", 12, 26);
    Edit4 = MakeEdit(GroupBox1, "Edit4", 120, 22, 372);

    GroupBox2 = Named(new QGroupBox(QStringLiteral("Наименование листа EXCEL"), this), "GroupBox2");
    GroupBox2->setGeometry(8, 68, 504, 54);
    Label2 = MakeLabel(GroupBox2, "Label2", "* Тема письма:", 12, 26);
    Edit2 = MakeEdit(GroupBox2, "Edit2", 120, 22, 372);

    Label3 = MakeLabel(this, "Label3", "EMAIL отправителя:", 20, 136);
    Edit1 = MakeEdit(this, "Edit1", 160, 132, 340);

    GroupBox3 =
        Named(new QGroupBox(QStringLiteral("Настройка списка полей (колонок таблицы EXCEL)"), this),
              "GroupBox3");
    GroupBox3->setGeometry(8, 164, 504, 232);
    Label4 = MakeLabel(GroupBox3, "Label4", "* Список принятых полей:", 12, 22);
    Memo1 = Named(new QPlainTextEdit(GroupBox3), "Memo1");
    Memo1->setGeometry(12, 40, 300, 180);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Label5 = MakeLabel(GroupBox3, "Label5", "Новое поле : ", 324, 40);
    Edit3 = MakeEdit(GroupBox3, "Edit3", 324, 58, 168);
    BitBtn1 = MakeButton(GroupBox3, "BitBtn1", "Добавить", QStyle::SP_ArrowLeft);
    BitBtn1->setGeometry(324, 90, 168, 30);
    BitBtn2 = MakeButton(GroupBox3, "BitBtn2", "Очистить", QStyle::SP_DialogResetButton);
    BitBtn2->setGeometry(324, 126, 168, 30);

    Label6 = MakeLabel(this, "Label6", "* - обязательные поля", 16, 412);
    BitBtn3 = MakeButton(this, "BitBtn3", "Сохранить правила", QStyle::SP_DialogSaveButton);
    BitBtn3->setGeometry(224, 404, 160, 33);
    BitBtn7 = MakeButton(this, "BitBtn7", "Закрыть", QStyle::SP_DialogCloseButton);
    BitBtn7->setGeometry(392, 404, 120, 33);

    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, Guarded([this] { BitBtn3Click(); }));
    connect(BitBtn7, &QPushButton::clicked, this, Guarded([this] { BitBtn7Click(); }));
}

std::string TRules::RulesFilePath() const {
    return folder_ + kRulesFileName;
}

void TRules::LoadRulesFile() {
    if (const auto rules = ReadRulesFile(RulesFilePath())) {
        ApplyRules(*rules);
    }
}

void TRules::ApplyRules(const std::vector<RulesLine>& rules) {
    RulesFileValues values = CollectRules(rules);
    if (values.sender) {
        SetFieldText(*Edit1, *values.sender);
    }
    if (values.subject) {
        SetFieldText(*Edit2, *values.subject);
    }
    if (values.workbookName) {
        SetFieldText(*Edit4, *values.workbookName);
    }
    SetFieldLines(std::move(values.fields));
}

void TRules::SetFieldLines(std::vector<std::string> lines) {
    fieldLines_ = std::move(lines);
    ShowFieldLines();
}

void TRules::AddFieldLine(std::string line) {
    fieldLines_.push_back(std::move(line));
    ShowFieldLines();
}

void TRules::ShowFieldLines() {
    Memo1->setPlainText(ToWidgetLines(fieldLines_));
}

std::string TRules::FieldListText() const {
    return Trim(JoinLines(fieldLines_, "\r\n"));
}

ProcessingRules TRules::Rules() const {
    return ProcessingRules{
        .workbookName = FieldText(*Edit4),
        .subject = FieldText(*Edit2),
        .sender = FieldText(*Edit1),
        .fields = fieldLines_,
    };
}

void TRules::BitBtn1Click() {
    const std::string name(Trim(FieldText(*Edit3)));
    if (name.empty()) {
        ShowMessage(QStringLiteral("Поле не определено!"));
        return;
    }
    if (FieldListText().find(name) != std::string::npos) {
        ShowMessage(QStringLiteral("Такое поле уже есть!"));
        return;
    }
    AddFieldLine(name);
}

void TRules::BitBtn2Click() {
    SetFieldLines({});
}

void TRules::BitBtn3Click() {
    const std::string workbookName(Trim(FieldText(*Edit4)));
    if (workbookName.empty()) {
        ShowMessage(QStringLiteral("Не указано имя рабочей книги Excel!"));
        return;
    }
    if (Trim(FieldText(*Edit2)).empty()) {
        ShowMessage(QStringLiteral("Не указана тема!"));
        return;
    }
    if (FieldListText().empty()) {
        ShowMessage(QStringLiteral("Не указаны поля для отбора!"));
        return;
    }
    // The field is changed only once the workbook it names exists.
    const std::string keptName = EnsureRulesWorkbook(office_, folder_, workbookName);
    if (keptName != workbookName) {
        SetFieldText(*Edit4, keptName);
    }
    WriteRulesFile(RulesFilePath(), Rules());
    ShowMessage(QStringLiteral("Правила обработки сохранены!"));
    accept();
}

void TRules::BitBtn7Click() {
    reject();
}

} // namespace velmorant

/*
 * Builds the dialog in which the processing rules are edited, loaded from the rules file and saved
 * to it. The field list lives in fieldLines_, and the read-only text box merely shows it; the
 * other values live in their edit controls. Loading passes through CollectRules into the controls,
 * and saving checks the required values, makes sure the workbook exists, then gathers the controls
 * through Rules and writes the file.
 */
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
    // The controls below have fixed coordinates, so the window does not resize.
    setFixedSize(520, 448);

    workbookGroup = Named(new QGroupBox(QStringLiteral("Рабочая книга Excel"), this), "GroupBox1");
    workbookGroup->setGeometry(8, 8, 504, 54);
    workbookNameLabel = MakeLabel(workbookGroup, "Label1", "* Имя :", 12, 26);
    workbookNameEdit = MakeEdit(workbookGroup, "Edit4", 120, 22, 372);

    subjectGroup =
        Named(new QGroupBox(QStringLiteral("Наименование листа EXCEL"), this), "GroupBox2");
    subjectGroup->setGeometry(8, 68, 504, 54);
    subjectLabel = MakeLabel(subjectGroup, "Label2", "* Тема письма:", 12, 26);
    subjectEdit = MakeEdit(subjectGroup, "Edit2", 120, 22, 372);

    senderLabel = MakeLabel(this, "Label3", "EMAIL отправителя:", 20, 136);
    senderEdit = MakeEdit(this, "Edit1", 160, 132, 340);

    fieldsGroup =
        Named(new QGroupBox(QStringLiteral("Настройка списка полей (колонок таблицы EXCEL)"), this),
              "GroupBox3");
    fieldsGroup->setGeometry(8, 164, 504, 232);
    fieldListLabel = MakeLabel(fieldsGroup, "Label4", "* Список принятых полей:", 12, 22);
    fieldList = Named(new QPlainTextEdit(fieldsGroup), "Memo1");
    fieldList->setGeometry(12, 40, 300, 180);
    // Typing here would not reach fieldLines_, which is what gets saved.
    fieldList->setReadOnly(true);
    fieldList->setLineWrapMode(QPlainTextEdit::NoWrap);
    newFieldLabel = MakeLabel(fieldsGroup, "Label5", "Новое поле : ", 324, 40);
    newFieldEdit = MakeEdit(fieldsGroup, "Edit3", 324, 58, 168);
    addFieldButton = MakeButton(fieldsGroup, "BitBtn1", "Добавить", QStyle::SP_ArrowLeft);
    addFieldButton->setGeometry(324, 90, 168, 30);
    clearFieldsButton =
        MakeButton(fieldsGroup, "BitBtn2", "Очистить", QStyle::SP_DialogResetButton);
    clearFieldsButton->setGeometry(324, 126, 168, 30);

    requiredNoteLabel = MakeLabel(this, "Label6", "* - обязательные поля", 16, 412);
    saveButton = MakeButton(this, "BitBtn3", "Сохранить правила", QStyle::SP_DialogSaveButton);
    saveButton->setGeometry(224, 404, 160, 33);
    closeButton = MakeButton(this, "BitBtn7", "Закрыть", QStyle::SP_DialogCloseButton);
    closeButton->setGeometry(392, 404, 120, 33);

    connect(addFieldButton, &QPushButton::clicked, this, Guarded([this] { addField(); }));
    connect(clearFieldsButton, &QPushButton::clicked, this, Guarded([this] { clearFields(); }));
    connect(saveButton, &QPushButton::clicked, this, Guarded([this] { saveRules(); }));
    connect(closeButton, &QPushButton::clicked, this, Guarded([this] { closeDialog(); }));
}

std::string TRules::RulesFilePath() const {
    return folder_ + kRulesFileName;
}

// Without a rules file the controls keep what they hold.
void TRules::LoadRulesFile() {
    if (const auto rules = ReadRulesFile(RulesFilePath())) {
        ApplyRules(*rules);
    }
}

// An edit whose marker has no line keeps its text, but the field list is replaced in any case, so
// a file without field lines empties it. An empty sender line clears the sender edit.
void TRules::ApplyRules(const std::vector<RulesLine>& rules) {
    RulesFileValues values = CollectRules(rules);
    if (values.sender) {
        SetFieldText(*senderEdit, *values.sender);
    }
    if (values.subject) {
        SetFieldText(*subjectEdit, *values.subject);
    }
    if (values.workbookName) {
        SetFieldText(*workbookNameEdit, *values.workbookName);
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

// Must follow each change of fieldLines_, as the box does not track it; the whole text is rebuilt.
void TRules::ShowFieldLines() {
    fieldList->setPlainText(ToWidgetLines(fieldLines_));
}

// Trimming makes a list of nothing but blank lines come out empty, which saveRules then refuses as
// having no fields.
std::string TRules::FieldListText() const {
    return Trim(JoinLines(fieldLines_, "\r\n"));
}

// The edits are taken untrimmed; FormatRulesFile trims these three values when they are written.
ProcessingRules TRules::Rules() const {
    return ProcessingRules{
        .workbookName = FieldText(*workbookNameEdit),
        .subject = FieldText(*subjectEdit),
        .sender = FieldText(*senderEdit),
        .fields = fieldLines_,
    };
}

void TRules::addField() {
    const std::string name(Trim(FieldText(*newFieldEdit)));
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

void TRules::clearFields() {
    SetFieldLines({});
}

// The required values are checked before anything is created or written, so a refused save leaves
// the dialog open and the disk untouched. The sender is not checked, as an empty one accepts
// letters from any sender.
void TRules::saveRules() {
    const std::string workbookName(Trim(FieldText(*workbookNameEdit)));
    if (workbookName.empty()) {
        ShowMessage(QStringLiteral("Не указано имя рабочей книги Excel!"));
        return;
    }
    if (Trim(FieldText(*subjectEdit)).empty()) {
        ShowMessage(QStringLiteral("Не указана тема!"));
        return;
    }
    if (FieldListText().empty()) {
        ShowMessage(QStringLiteral("Не указаны поля для отбора!"));
        return;
    }
    // The field is changed only once the workbook it names exists.
    const std::string keptName = EnsureRulesWorkbook(office_, folder_, workbookName);
    // "Table" comes back as "Table.xls" when no file named "Table" exists; the edit must hold that
    // name before Rules reads it below, or the rules would name a workbook that is not there.
    if (keptName != workbookName) {
        SetFieldText(*workbookNameEdit, keptName);
    }
    WriteRulesFile(RulesFilePath(), Rules());
    ShowMessage(QStringLiteral("Правила обработки сохранены!"));
    // Reached only when the workbook and the rules file are both in place, as an exception from
    // either skips it.
    accept();
}

// Neither the rules file nor the workbook is touched, so unsaved edits do not reach the disk.
void TRules::closeDialog() {
    reject();
}

} // namespace velmorant

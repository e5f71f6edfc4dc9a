#pragma once

// The processing rules dialog. Its fields are the rules in memory; the main window loads the
// rules file into them at every activation.

#include "processing/RulesFile.h"

#include <QDialog>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmorant {

class CalcOffice;

class TRules : public QDialog {
    Q_OBJECT

public:
    // The rules file and the workbook live in the folder (a path ending in "/"); a missing
    // workbook is made in the office, which must outlive the dialog.
    TRules(const std::string& folder, CalcOffice& office, QWidget* parent = nullptr);

    const std::string& Folder() const { return folder_; }
    std::string RulesFilePath() const;

    // When the rules file exists: empties the field list and fills the fields from the file's
    // lines. Fields without a line in the file keep their text. No file, no change.
    void LoadRulesFile();
    void ApplyRules(const std::vector<RulesLine>& rules);

    // The field list, one Windows-1251 name per line, in column order.
    const std::vector<std::string>& FieldLines() const { return fieldLines_; }
    void SetFieldLines(std::vector<std::string> lines);
    void AddFieldLine(std::string line);

    // What the fields hold now, as the rules file would take it.
    ProcessingRules Rules() const;

    // "Добавить": appends newFieldEdit's trimmed text to the field list, unless it is empty or
    // already occurs anywhere in the list's text (a part of a listed name is refused too).
    void addField();
    // "Очистить": empties the field list.
    void clearFields();
    // "Сохранить правила": checks the workbook name, the subject and the field list in that
    // order, creates the workbook when it is missing, writes the rules file and closes. A failed
    // check shows its message and changes nothing; a workbook or file error is thrown before the
    // rules file is touched or, for the file's own write, with the earlier file kept.
    void saveRules();
    // "Закрыть": closes; nothing is written.
    void closeDialog();

    QGroupBox* workbookGroup;
    QGroupBox* subjectGroup;
    QGroupBox* fieldsGroup;
    QLabel* workbookNameLabel;
    QLabel* subjectLabel;
    QLabel* senderLabel;
    QLabel* fieldListLabel;
    QLabel* newFieldLabel;
    QLabel* requiredNoteLabel;
    QLineEdit* senderEdit;
    QLineEdit* subjectEdit;
    QLineEdit* newFieldEdit;
    QLineEdit* workbookNameEdit;
    QPlainTextEdit* fieldList;
    QPushButton* addFieldButton;
    QPushButton* clearFieldsButton;
    QPushButton* saveButton;
    QPushButton* closeButton;

private:
    void ShowFieldLines();
    // The field list's lines joined with CR LF, trimmed.
    std::string FieldListText() const;

    std::string folder_;
    CalcOffice& office_;
    // The memo is read-only and shows these; an empty list and one empty line look alike in a
    // text widget, so the lines themselves are kept here.
    std::vector<std::string> fieldLines_;
};

} // namespace velmorant

#pragma once
// The browser window: an address field, a go button and a web view that keeps every
// new-window request in itself. Created hidden at start-up; the web engine is loaded
// only when the browser is first needed, so a run that never uses it pays nothing.

#include <QWidget>

class QLineEdit;
class QPushButton;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QLineEdit* Edit1 = nullptr;     // address field; carries the stored "llurl" value
    QPushButton* Button1 = nullptr; // "转到": navigate to the address field's text

public slots:
    void Button1Click();
};

extern TForm2* Form2;

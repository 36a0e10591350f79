#pragma once
// A modal window that does its work by itself and closes itself when done
// (the start-up check, the daily run): it has no close button, and Esc or
// closing the window do nothing until the work has finished.
#include <QDialog>

class SelfClosingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SelfClosingDialog(QWidget *parent = nullptr);

    bool finished() const { return m_finished; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The work is done: the window closes (accepted) and may be closed again.
    void finish();

private:
    bool m_finished = false;
};

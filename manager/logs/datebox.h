#pragma once
// A date entry with an empty state: "yyyy/mm/dd" text that shows the mask
// "____/__/__" while no date is entered, as the log list's period boxes do.
#include <QDate>
#include <QLineEdit>
#include <optional>

namespace zq::logs {

class DateBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    // The date entered; nullopt while the box shows the empty mask, a part of
    // a date, or no real date ("2024/02/30").
    std::optional<QDate> date() const;
    // True while the box shows only the mask "____/__/__".
    bool isEmptyMask() const;
    // Shows `d` as "yyyy/mm/dd"; an invalid date empties the box.
    void setDate(const QDate &d);
    void clearDate();
};

} // namespace zq::logs

// frmAdd: the entry editor dialog. Controls sit at their designed twips places; the date fields drive the
// preview as they are typed, and a confirm files a new record in place of any record being modified.
#include "ui/editor/frmAdd.h"

#include "calendar/DateValue.h"
#include "calendar/SolarTerms.h"
#include "calendar/clsLunar.h"
#include "records/DateRule.h"
#include "records/EntryDate.h"
#include "records/EntryKind.h"
#include "records/EntryName.h"
#include "records/Occurrence.h"
#include "ui/common/UiCommon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <optional>

namespace memvela {

namespace {

const QString kNoSuchDate = QStringLiteral("日期不存在!");
// Gregorian days before lunar 1900-1-1 (1900-01-31) have no lunar date in the year table.
const QString kNoLunarDate = QStringLiteral("农历：无对应日期");

// A date field as a number: ASCII digits only, within 16 bits. The Gregorian reading (ParseDate) takes
// the same digits, so the preview and the stored record never disagree on what was typed.
std::optional<int16_t> readField(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > INT16_MAX)
            return std::nullopt;
    }
    return int16_t(value);
}

std::optional<Date> readGregorian(const QString& year, const QString& month, const QString& day)
{
    return ParseDate((year + u'-' + month + u'-' + day).toStdString());
}

// A text box that selects from the start over selectLength characters when it gets the focus or is
// clicked, so that typing replaces what was there.
class SelectingEdit : public QLineEdit {
public:
    SelectingEdit(int selectLength, QWidget* parent) : QLineEdit(parent), m_selectLength(selectLength) {}

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        selectFront();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLineEdit::mouseReleaseEvent(e);
        selectFront();
    }

private:
    void selectFront()
    {
        if (!text().isEmpty())
            setSelection(0, m_selectLength);
    }
    int m_selectLength;
};

// The rule list: the named festivals, the 24 terms, then the two general forms.
enum RuleItem { kNamedRule = 0, kTermRule = 100, kMonthEndRule = 200, kWeekdayRule = 300 };

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

frmAdd::frmAdd(Records& records, std::function<void()> showList, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_records(records), m_showList(std::move(showList))
{
    setObjectName(QStringLiteral("frmAdd"));
    setFont(SongFont(12, QStringLiteral("宋体")));
    const QRect client = TwipsRect(0, 0, 4890, 2700);
    setFixedSize(client.size());
    buildControls();
    resetToAddMode();
}

void frmAdd::buildControls()
{
    const auto place = [](QWidget* w, const char* name, int l, int t, int width, int h) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(TwipsRect(l, t, width, h));
    };

    txtTip = new QLineEdit(this);
    place(txtTip, "txtTip", 660, 180, 4035, 360);
    txtTip->setAccessibleName(QStringLiteral("名称"));

    cmbType = new QComboBox(this);
    place(cmbType, "cmbType", 660, 720, 1395, 360);
    cmbType->setAccessibleName(QStringLiteral("类型"));
    // The ideographic space makes the two-character kinds as wide as the three-character ones.
    for (const KindName& kind : EntryKinds()) {
        QString name = QString::fromUtf16(kind.name);
        if (name.size() == 2)
            name.insert(1, u'\u3000');
        cmbType->addItem(name, kind.code);
    }

    cmbRepeat = new QComboBox(this);
    place(cmbRepeat, "cmbRepeat", 2160, 720, 1230, 360);
    cmbRepeat->addItem(QStringLiteral("每年"), false);
    cmbRepeat->addItem(QStringLiteral("仅一次"), true);
    chkRule = new QCheckBox(QStringLiteral("按规则"), this);
    place(chkRule, "chkRule", 3480, 780, 1275, 255);

    cmbRule = new QComboBox(this);
    place(cmbRule, "cmbRule", 660, 1380, 2115, 360);
    for (size_t i = 0; i < RuleFestivals().size(); ++i) {
        const RuleFestival& f = RuleFestivals()[i];
        const clsInfoDate e = RuleFestivalEntry(f, kFestival);
        cmbRule->addItem(QString::fromUtf16(f.name), int(kNamedRule + i));
        cmbRule->setItemData(cmbRule->count() - 1, RuleText(e), Qt::ToolTipRole);
    }
    for (int term = 0; term < SolarTerms::kCount; ++term)
        cmbRule->addItem(QStringLiteral("节气·") + QString::fromUtf8(SolarTerms::Name(term)),
                         kTermRule + term);
    cmbRule->addItem(QStringLiteral("农历月末…"), int(kMonthEndRule));
    cmbRule->setItemData(cmbRule->count() - 1, QStringLiteral("农历某月的最后一天"), Qt::ToolTipRole);
    cmbRule->addItem(QStringLiteral("第几个星期几…"), int(kWeekdayRule));
    cmbRule->setItemData(cmbRule->count() - 1, QStringLiteral("公历某月第几个（或最后一个）星期几"),
                         Qt::ToolTipRole);
    cmbRule->setMaxVisibleItems(16);
    cmbRuleMonth = new QComboBox(this);
    place(cmbRuleMonth, "cmbRuleMonth", 660, 1800, 795, 360);
    cmbRuleNth = new QComboBox(this);
    place(cmbRuleNth, "cmbRuleNth", 1500, 1800, 1215, 360);
    for (int nth = 1; nth <= kLastWeek; ++nth)
        cmbRuleNth->addItem(NthName(nth), nth);
    cmbRuleWeekday = new QComboBox(this);
    place(cmbRuleWeekday, "cmbRuleWeekday", 2760, 1800, 1095, 360);
    for (int weekday = 0; weekday <= 6; ++weekday)
        cmbRuleWeekday->addItem(WeekdayName(weekday), weekday);
    lblRuleNext = new QLabel(this);
    place(lblRuleNext, "lblRuleNext", 2880, 1440, 1875, 255);

    txtYear = new SelectingEdit(5, this);
    place(txtYear, "txtYear", 660, 1380, 675, 360);
    txtYear->setMaxLength(4);
    txtMonth = new SelectingEdit(4, this);
    place(txtMonth, "txtMonth", 1620, 1380, 435, 360);
    txtMonth->setMaxLength(2);
    txtDay = new SelectingEdit(4, this);
    place(txtDay, "txtDay", 2340, 1380, 435, 360);
    txtDay->setMaxLength(2);
    for (QLineEdit* e : {txtYear, txtMonth, txtDay})
        e->setAlignment(Qt::AlignCenter);
    // The "/" between the fields says nothing to a screen reader.
    txtYear->setAccessibleName(QStringLiteral("年"));
    txtMonth->setAccessibleName(QStringLiteral("月"));
    txtDay->setAccessibleName(QStringLiteral("日"));

    opt[0] = new QRadioButton(QStringLiteral("公历"), this);
    place(opt[0], "opt0", 3000, 1440, 855, 240);
    opt[1] = new QRadioButton(QStringLiteral("农历"), this);
    place(opt[1], "opt1", 3900, 1440, 855, 240);

    cmdOk = new QPushButton(QStringLiteral("确认"), this);
    place(cmdOk, "cmdOk", 2940, 2220, 915, 375);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    place(cmdCancel, "cmdCancel", 3840, 2220, 915, 375);
    // Neither button is the default: Enter elsewhere moves the focus instead.
    for (QPushButton* b : {cmdOk, cmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    struct LabelSpec {
        const char16_t* text;
        Qt::Alignment align;
        int l, t, w, h;
    };
    const LabelSpec labels[5] = {
        {u"类型", Qt::AlignRight, 60, 780, 555, 255},   {u"名称", Qt::AlignRight, 60, 180, 555, 255},
        {u"日期", Qt::AlignRight, -60, 1440, 675, 255}, {u"/", Qt::AlignHCenter, 1380, 1440, 195, 255},
        {u"/", Qt::AlignHCenter, 2100, 1440, 195, 255},
    };
    for (int i = 0; i < 5; ++i) {
        const LabelSpec& s = labels[i];
        Label1[size_t(i)] = new QLabel(QString::fromUtf16(s.text), this);
        place(Label1[size_t(i)], "Label1", s.l, s.t, s.w, s.h);
        Label1[size_t(i)]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1[size_t(i)]->setAlignment(s.align | Qt::AlignVCenter);
    }

    lblTip = new QLabel(this);
    place(lblTip, "lblTip", 660, 1860, 3915, 255);

    chkLX = new QCheckBox(QStringLiteral("连续添加"), this);
    place(chkLX, "chkLX", 1440, 2287, 1335, 240);

    // The date row has no room left beside 农历, so the box sits right under it, where the preview text
    // (ending before 3400 twips) never reaches.
    chkLeap = new QCheckBox(QStringLiteral("闰月"), this);
    place(chkLeap, "chkLeap", 3900, 1860, 855, 255);

    QWidget* order[] = {txtTip, cmbType, cmbRepeat,    chkRule,    txtYear,        txtMonth,
                        txtDay, cmbRule, cmbRuleMonth, cmbRuleNth, cmbRuleWeekday, opt[0],
                        opt[1], chkLeap, cmdOk,        cmdCancel,  chkLX};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    for (QWidget* w :
         {static_cast<QWidget*>(txtTip), static_cast<QWidget*>(cmbType), static_cast<QWidget*>(txtYear),
          static_cast<QWidget*>(txtMonth), static_cast<QWidget*>(txtDay), static_cast<QWidget*>(cmdOk),
          static_cast<QWidget*>(cmdCancel), static_cast<QWidget*>(opt[0]), static_cast<QWidget*>(opt[1]),
          static_cast<QWidget*>(chkLeap)})
        w->installEventFilter(this);

    // Programmatic changes run these too, as typing does: ShowModify fills the fields through them.
    connect(txtYear, &QLineEdit::textChanged, this, &frmAdd::yearChanged);
    connect(txtMonth, &QLineEdit::textChanged, this, &frmAdd::monthChanged);
    connect(txtDay, &QLineEdit::textChanged, this, &frmAdd::dayChanged);
    for (QRadioButton* o : opt) {
        connect(o, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                UpdatePreview();
        });
    }
    connect(chkLeap, &QCheckBox::toggled, this, &frmAdd::UpdatePreview);
    connect(cmbType, &QComboBox::currentIndexChanged, this, &frmAdd::updateCaption);
    connect(cmbType, &QComboBox::currentIndexChanged, this, &frmAdd::updateMode);
    connect(chkRule, &QCheckBox::toggled, this, [this](bool on) {
        // A new entry by rule is most likely a festival.
        if (on && !m_modified)
            cmbType->setCurrentIndex(cmbType->findData(kFestival));
        const int item = cmbRule->currentData().toInt();
        if (on && item < kTermRule && txtTip->text().trimmed().isEmpty())
            txtTip->setText(QString::fromUtf16(RuleFestivals()[size_t(item)].name));
        updateMode();
    });
    connect(cmbRule, &QComboBox::currentIndexChanged, this, [this] {
        // A named festival names the entry when nothing is typed yet.
        const int item = cmbRule->currentData().toInt();
        if (item < kTermRule && txtTip->text().trimmed().isEmpty())
            txtTip->setText(QString::fromUtf16(RuleFestivals()[size_t(item)].name));
        updateMode();
    });
    for (QComboBox* c : {cmbRuleMonth, cmbRuleNth, cmbRuleWeekday})
        connect(c, &QComboBox::currentIndexChanged, this, &frmAdd::updateMode);
    connect(cmdOk, &QPushButton::clicked, this, &frmAdd::confirm);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmAdd::resetToAddMode()
{
    m_modified.reset();
    pMtype = 0;
    cmbType->setCurrentIndex(0);
    updateCaption();
    for (QLineEdit* e : {txtTip, txtYear, txtMonth, txtDay})
        e->clear();
    opt[0]->setChecked(true);
    chkLX->setChecked(false);
    chkLX->setVisible(true);
    chkLeap->setChecked(false);
    cmbRepeat->setCurrentIndex(0);
    {
        const QSignalBlocker quiet(cmbRule);
        cmbRule->setCurrentIndex(0);
    }
    chkRule->setChecked(false);
    updateLeapBox();
    lblTip->clear();
    pDateOK = false;
    updateMode();
}

void frmAdd::updateMode()
{
    const bool countUp = IsCountUp(cmbType->currentData().toInt());
    if (countUp && chkRule->isChecked()) {
        const QSignalBlocker quiet(chkRule);
        chkRule->setChecked(false);
    }
    const bool rule = chkRule->isChecked();
    // A count-up counts from a date: no rule, no repeat.
    chkRule->setEnabled(!countUp);
    cmbRepeat->setEnabled(!countUp && !rule);
    if (countUp || rule)
        cmbRepeat->setCurrentIndex(0);
    for (QWidget* w :
         {static_cast<QWidget*>(txtYear), static_cast<QWidget*>(txtMonth), static_cast<QWidget*>(txtDay),
          static_cast<QWidget*>(Label1[3]), static_cast<QWidget*>(Label1[4]), static_cast<QWidget*>(opt[0]),
          static_cast<QWidget*>(opt[1]), static_cast<QWidget*>(lblTip)})
        w->setHidden(rule);
    chkLeap->setHidden(rule || !opt[1]->isChecked());
    const int item = cmbRule->currentData().toInt();
    const bool monthEnd = item == kMonthEndRule;
    const bool weekday = item == kWeekdayRule;
    cmbRule->setVisible(rule);
    lblRuleNext->setVisible(rule);
    cmbRuleMonth->setVisible(rule && (monthEnd || weekday));
    cmbRuleNth->setVisible(rule && weekday);
    cmbRuleWeekday->setVisible(rule && weekday);
    if (rule && (monthEnd || weekday)) {
        // Lunar month names for a month's end, numbers for a Gregorian month.
        const bool lunarNames = monthEnd;
        if (cmbRuleMonth->count() == 0 || cmbRuleMonth->property("lunar").toBool() != lunarNames) {
            const QSignalBlocker quiet(cmbRuleMonth);
            const int keep = std::max(cmbRuleMonth->currentIndex(), 0);
            cmbRuleMonth->clear();
            for (int m = 1; m <= 12; ++m)
                cmbRuleMonth->addItem(lunarNames ? QString::fromStdString(clsLunar::Shared().HanZiYue(m))
                                                 : QStringLiteral("%1月").arg(m),
                                      m);
            cmbRuleMonth->setProperty("lunar", lunarNames);
            cmbRuleMonth->setCurrentIndex(monthEnd && cmbRuleMonth->count() == 12 && keep == 0 ? 11 : keep);
        }
    }
    if (!rule) {
        lblRuleNext->clear();
        return;
    }
    const auto entry = ruleEntry();
    const auto next =
        entry ? NextOccurrence(*entry, m_records.clock().Today(), OccurrenceRules{}) : std::nullopt;
    // The rule in words where the list's item is only a name, and the next day it gives.
    lblRuleNext->setText(next ? QStringLiteral("下次 ") + QString::fromStdString(FormatDate(next->day))
                              : QString());
    lblRuleNext->setToolTip(entry ? RuleText(*entry) : QString());
    cmbRule->setToolTip(entry ? RuleText(*entry) : QString());
}

std::optional<clsInfoDate> frmAdd::ruleEntry() const
{
    clsInfoDate e;
    const int item = cmbRule->currentData().toInt();
    const int month = cmbRuleMonth->currentData().toInt();
    if (item < kTermRule) {
        e = RuleFestivalEntry(RuleFestivals()[size_t(item)], kFestival);
    } else if (item < kMonthEndRule) {
        SetSolarTerm(e, item - kTermRule);
    } else if (item == kMonthEndRule) {
        if (month < 1)
            return std::nullopt;
        SetLunarMonthEnd(e, month);
    } else {
        if (month < 1)
            return std::nullopt;
        SetNthWeekday(e, month, cmbRuleNth->currentData().toInt(), cmbRuleWeekday->currentData().toInt());
    }
    return e;
}

void frmAdd::showRule(const clsInfoDate& record)
{
    // The named festival first, then a term, then the general forms.
    int item = -1;
    for (size_t i = 0; i < RuleFestivals().size() && item < 0; ++i) {
        const clsInfoDate named = RuleFestivalEntry(RuleFestivals()[i], kFestival);
        if (named.tYear == record.tYear && named.tMonth == record.tMonth &&
            FormOf(record) != DateForm::SolarTerm)
            item = int(kNamedRule + i);
        else if (FormOf(record) == DateForm::SolarTerm && SolarTermOf(named) == SolarTermOf(record))
            item = int(kNamedRule + i);
    }
    const DateForm form = FormOf(record);
    if (item < 0)
        item = form == DateForm::SolarTerm       ? kTermRule + SolarTermOf(record)
               : form == DateForm::LunarMonthEnd ? int(kMonthEndRule)
                                                 : int(kWeekdayRule);
    {
        const QSignalBlocker quiet(cmbRule);
        cmbRule->setCurrentIndex(cmbRule->findData(item));
    }
    chkRule->setChecked(true);
    updateMode();
    if (item == kMonthEndRule || item == kWeekdayRule) {
        cmbRuleMonth->setCurrentIndex(cmbRuleMonth->findData(int(record.tMonth)));
        if (const auto w = WeekdayRuleOf(record)) {
            cmbRuleNth->setCurrentIndex(cmbRuleNth->findData(w->nth));
            cmbRuleWeekday->setCurrentIndex(cmbRuleWeekday->findData(w->weekday));
        }
    }
}

void frmAdd::updateCaption()
{
    const QString kind = KindNameOf(cmbType->currentData().toInt());
    setWindowTitle((m_modified ? QStringLiteral("修改") : QStringLiteral("添加")) + kind);
}

void frmAdd::updateLeapBox()
{
    chkLeap->setHidden(!opt[1]->isChecked());
    const auto y = readField(txtYear->text());
    const auto m = readField(txtMonth->text());
    bool offered = false;
    if (y && m && *y >= clsLunar::kFirstYear && *y <= clsLunar::kLastYear) {
        const int leap = clsLunar::Shared().leapMonth(*y);
        offered = leap != 0 && leap == *m;
    }
    if (!offered) {
        // Quietly: the preview that called this goes on with the regular month.
        const QSignalBlocker quiet(chkLeap);
        chkLeap->setChecked(false);
    }
    chkLeap->setEnabled(offered);
}

int frmAdd::CheckKeyAscii(int kasc)
{
    if (kasc < 32 || kasc > 126 || (kasc >= '0' && kasc <= '9'))
        return kasc;
    return 0;
}

void frmAdd::UpdatePreview()
{
    runPreview();
}

bool frmAdd::runPreview()
{
    updateLeapBox();
    pDateOK = false;
    const QString year = txtYear->text();
    const QString month = txtMonth->text();
    const QString day = txtDay->text();
    if (year.isEmpty() && !month.isEmpty() && !day.isEmpty())
        return previewWithoutYear();
    if (year.size() <= 3 || month.isEmpty() || day.isEmpty()) {
        lblTip->clear();
        return true;
    }

    if (opt[0]->isChecked()) {
        const std::optional<Date> date = readGregorian(year, month, day);
        if (!date) {
            lblTip->setText(kNoSuchDate);
            return true;
        }
        if (YearOf(*date) > 2100) {
            lblTip->setText(QStringLiteral("年份不能超过2100年"));
            return true;
        }
        // A real day all the same: it is stored as typed.
        if (*date < *MakeDate(1900, 1, 31)) {
            lblTip->setText(kNoLunarDate);
            pDateOK = true;
            return true;
        }
        const clsLunar& lunar = clsLunar::Shared();
        const std::shared_ptr<clsLunarDateType> l = lunar.GetTheLunarDate(*date);
        if (!l)
            return false;
        lblTip->setText(QStringLiteral("农历：") + QString::number(l->lyear) + u'年' +
                        (l->isLeap ? QStringLiteral("闰") : QString()) +
                        QString::fromStdString(lunar.HanZiYue(l->lmonth)) +
                        QString::fromStdString(lunar.HanZiDay(l->lday)));
        pDateOK = true;
        return true;
    }

    const auto y = readField(year);
    const auto m = readField(month);
    const auto d = readField(day);
    if (!y || !m || !d)
        return false;
    const clsLunar& lunar = clsLunar::Shared();
    const Date gl =
        chkLeap->isChecked() ? lunar.GetTheLeapGLDate(*y, *m, *d) : lunar.GetTheGLDate(*y, *m, *d);
    if (IsFailureDate(gl)) {
        lblTip->setText(kNoSuchDate);
        return true;
    }
    lblTip->setText(QStringLiteral("公历：%1年%2月%3日").arg(YearOf(gl)).arg(MonthOf(gl)).arg(DayOf(gl)));
    pDateOK = true;
    return true;
}

bool frmAdd::previewWithoutYear()
{
    const auto m = readField(txtMonth->text());
    const auto d = readField(txtDay->text());
    if (!m || !d)
        return false;
    const bool gregorian = opt[0]->isChecked();
    // Every year or every lunar year has the day: 29 February counts, and a lunar 30th (in the years
    // whose month has one).
    const bool exists =
        gregorian ? MakeDate(2000, *m, *d).has_value() : *m >= 1 && *m <= 12 && *d >= 1 && *d <= 30;
    if (!exists) {
        lblTip->setText(kNoSuchDate);
        return true;
    }
    const clsLunar& lunar = clsLunar::Shared();
    lblTip->setText(QStringLiteral("不记年份：每年") +
                    (gregorian ? QStringLiteral("%1月%2日").arg(*m).arg(*d)
                               : QStringLiteral("农历") + QString::fromStdString(lunar.HanZiYue(*m)) +
                                     QString::fromStdString(lunar.HanZiDay(*d))));
    pDateOK = true;
    return true;
}

void frmAdd::yearChanged()
{
    if (runPreview() && txtYear->text().size() > 3)
        moveFocus(txtMonth);
}

void frmAdd::monthChanged()
{
    if (!runPreview())
        return;
    // A first digit 0 or 1 waits for a second one; a full field moves on whatever its value, or the
    // digits typed after "01" would have nowhere to go.
    const auto m = readField(txtMonth->text());
    if ((m && *m > 1) || txtMonth->text().size() >= txtMonth->maxLength())
        moveFocus(txtDay);
}

void frmAdd::dayChanged()
{
    if (runPreview() && txtDay->text().size() > 1)
        moveFocus(opt[0]->isChecked() ? opt[0] : opt[1]);
}

void frmAdd::moveFocus(QWidget* to)
{
    // As a Tab would: the focus ring shows where the keys go now. Qt draws it only once the window has
    // seen the keyboard move the focus, which a focus set here does not count as.
    if (!isVisible())
        return;
    setAttribute(Qt::WA_KeyboardFocusChange);
    to->setFocus(Qt::TabFocusReason);
}

void frmAdd::confirm()
{
    // A nameless entry would be a row of nothing but a date in the list.
    if (txtTip->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, kProgramTitle, QStringLiteral("请输入名称"));
        txtTip->setFocus();
        txtTip->selectAll();
        return;
    }
    const auto refuse = [this](const QString& why = QStringLiteral("日期不正确!")) {
        QMessageBox::warning(this, kProgramTitle, why);
    };
    const int32_t kind = cmbType->currentData().toInt();
    const bool once = cmbRepeat->currentData().toBool();

    auto record = std::make_shared<clsInfoDate>();
    record->Tip = CleanEntryName(txtTip->text()).replace(u',', u'，');
    if (chkRule->isChecked() && !IsCountUp(kind)) {
        const auto rule = ruleEntry();
        if (!rule)
            return refuse();
        *record = *rule;
        record->Tip = CleanEntryName(txtTip->text()).replace(u',', u'，');
        record->DateType = kind;
    } else {
        if (!pDateOK)
            return refuse();
        const bool gregorian = opt[0]->isChecked();
        const bool leapMonth = !gregorian && chkLeap->isChecked();
        const auto m = readField(txtMonth->text());
        const auto d = readField(txtDay->text());
        const bool noYear = txtYear->text().isEmpty();
        const auto y = noYear ? std::optional<int16_t>(0) : readField(txtYear->text());
        if (!y || !m || !d)
            return refuse();
        if (noYear) {
            // A count-up counts from its date, and a day that happens once needs its year.
            if (IsCountUp(kind) || once)
                return refuse(IsCountUp(kind) ? QStringLiteral("正数日需要年份")
                                              : QStringLiteral("仅一次的日子需要年份"));
            SetNoYear(*record, *m, *d, int16_t(gregorian ? 1 : 0));
        } else {
            // The rules every new entry meets, imported ones too.
            const int isGL = gregorian ? 1 : leapMonth ? 2 : 0;
            const std::optional<Date> gl = EntryGLDate(*y, *m, *d, isGL);
            if (!gl)
                return refuse();
            record->tYear = *y;
            record->tMonth = *m;
            record->tDay = *d;
            record->isGL = int16_t(isGL);
            record->GLDate = *gl;
        }
        record->DateType = WithRepeat(kind, once);
    }
    // Long past, so the occurrence engine computes the next date afresh.
    record->NextGLDate = *MakeDate(1970, 1, 1);

    QString error;
    bool saved;
    if (m_modified) {
        // The old record is left as it is; the new one takes its place.
        saved = m_records.ReplaceEntry(m_modified.get(), record, &error);
        m_modified.reset();
        pMtype = 0;
        m_filed = record;
    } else if (std::shared_ptr<clsInfoDate> same = m_records.SameEntry(*record)) {
        // The same entry twice is one entry: the list keeps the one it has, and says so.
        saved = true;
        m_filed = same;
        QMessageBox::information(this, kProgramTitle, QStringLiteral("列表里已有同样的项目，没有再添加一次。"));
    } else {
        saved = m_records.AddEntry(record, &error);
        m_filed = record;
    }
    if (m_showList)
        m_showList();
    if (!saved)
        ShowSaveError(this, error);

    if (chkLX->isChecked() && !chkLX->isHidden()) {
        for (QLineEdit* e : {txtTip, txtYear, txtMonth, txtDay})
            e->clear();
        pDateOK = false;
        txtTip->setFocus();
    } else {
        accept();
    }
}

void frmAdd::ShowModify(int16_t sType, const QString& sID)
{
    std::shared_ptr<clsInfoDate> record = m_records.CollectionFor(sType).Item(sID);
    if (!record)
        return;
    m_modified = record;
    pMtype = sType;

    chkLX->setChecked(false);
    chkLX->hide();
    // The last matching kind wins; with none, the first kind stays.
    for (int i = 0; i < cmbType->count(); ++i) {
        if (cmbType->itemData(i).toInt() == KindOf(record->DateType))
            cmbType->setCurrentIndex(i);
    }
    cmbRepeat->setCurrentIndex(IsOneTime(record->DateType) ? 1 : 0);
    updateCaption();
    txtTip->setText(CleanEntryName(record->Tip));
    if (IsRule(*record)) {
        showRule(*record);
        exec();
        return;
    }
    // No year: the field stays empty.
    txtYear->setText(HasYear(*record) ? QString::number(record->tYear) : QString());
    txtMonth->setText(QString::number(record->tMonth));
    txtDay->setText(QString::number(record->tDay));
    // The occurrence engine takes every value but 1 as lunar; so does the editor, or a save from it
    // would silently turn such an entry Gregorian.
    opt[record->isGL == 1 ? 0 : 1]->setChecked(true);
    // Only where the stored year still has that leap month; otherwise the regular month shows.
    chkLeap->setChecked(record->isGL == 2 && chkLeap->isEnabled());
    exec();
}

void frmAdd::done(int r)
{
    QDialog::done(r);
    // Whatever closed it, the next opening starts in add mode with no valid date.
    resetToAddMode();
}

void frmAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    txtTip->setFocus();
}

void frmAdd::keyPressEvent(QKeyEvent* event)
{
    // Esc cancels as 取消 does. Enter presses no button: on the fields it moves on, and a stray Enter
    // elsewhere must not file a half-typed entry.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        reject();
        return;
    }
    if (isEnter(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmAdd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);

    if (watched == txtYear && !key->text().isEmpty() && CheckKeyAscii(key->text().at(0).unicode()) == 0)
        return true;
    if (!isEnter(key))
        return false;

    if (watched == txtTip)
        moveFocus(cmbType);
    else if (watched == cmbType)
        moveFocus(txtYear);
    else if (watched == txtYear)
        moveFocus(txtMonth);
    else if (watched == txtMonth)
        moveFocus(txtDay);
    else if (watched == txtDay)
        moveFocus(opt[0]->isChecked() ? opt[0] : opt[1]);
    else if (watched == opt[0] || watched == opt[1] || watched == chkLeap)
        confirm(); // the date is complete: Enter files it, with 确认's checks
    else if (auto* button = qobject_cast<QPushButton*>(watched))
        button->click(); // a focused button takes Enter as a click
    else
        return false;
    return true;
}

} // namespace memvela

// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CDlgPageArea.h"

#include "search/SearchArea.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace tessaril {

// One value for every instance of the dialog. It starts as inches, but each constructor overwrites
// it with the application's preferred unit before anything reads it.
int CDlgSpecifyPageArea::s_current_unit = AreaUnitIn;

namespace {

// A sketch of a page under the viewer's rulers, with the search area marked and its four edges
// named: how the numbers of the dialog are measured.
class RulerPicture : public QWidget {
public:
    explicit RulerPicture(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("RulerPicture"));
        // Fixed at 260 by 170 pixels; every coordinate in paintEvent is laid out for that size.
        setFixedSize(260, 170);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QPalette& pal = palette();
        const int ruler = 16;
        // Shrunk by one pixel because Qt draws a one-pixel rectangle outline one pixel past the
        // right and bottom edges, which would fall outside the widget.
        const QRect all = rect().adjusted(0, 0, -1, -1);
        // Rulers along the top and the left, with ticks every 10 pixels.
        p.fillRect(QRect(0, 0, width(), ruler), pal.color(QPalette::Button));
        p.fillRect(QRect(0, 0, ruler, height()), pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::ButtonText));
        // Ticks are counted from the ruler's inner edge. Every fifth tick is 8 pixels long, the
        // rest 4. Example: x=16 gives (0)%50==0, so a long tick from y=8 to y=15; x=26 gives a
        // short tick from y=12 to y=15.
        for (int x = ruler; x < width(); x += 10) {
            p.drawLine(x, ruler - ((x - ruler) % 50 == 0 ? 8 : 4), x, ruler - 1);
        }
        for (int y = ruler; y < height(); y += 10) {
            p.drawLine(ruler - ((y - ruler) % 50 == 0 ? 8 : 4), y, ruler - 1, y);
        }
        // The page.
        const QRect page(ruler + 6, ruler + 6, width() - ruler - 12, height() - ruler - 12);
        p.fillRect(page, Qt::white);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(page);
        // A few lines of text on it.
        p.setPen(QColor(0xC8, 0xC8, 0xC8));
        // Grey lines every 9 pixels, starting 12 below the page top and stopping 6 above its
        // bottom.
        for (int y = page.top() + 12; y < page.bottom() - 6; y += 9) {
            p.drawLine(page.left() + 10, y, page.right() - 10, y);
        }
        // The search area and guides from its edges to the rulers.
        const QRect area(page.left() + 70, page.top() + 40, 110, 50);
        p.fillRect(area, QColor(0x30, 0x70, 0xD0, 0x30));
        QPen guide(QColor(0x30, 0x70, 0xD0));
        guide.setStyle(Qt::DashLine);
        p.setPen(guide);
        // Dashed guides run from the top ruler down to the area's top corners, and from the left
        // ruler across to its top and bottom edges. They show where each of the four numbers is
        // read on the rulers.
        p.drawLine(area.left(), ruler, area.left(), area.top());
        p.drawLine(area.right(), ruler, area.right(), area.top());
        p.drawLine(ruler, area.top(), area.left(), area.top());
        p.drawLine(ruler, area.bottom(), area.left(), area.bottom());
        p.setPen(QPen(QColor(0x30, 0x70, 0xD0), 2));
        p.drawRect(area);
        // The edges' names.
        QFont small = font();
        // The labels use 80% of the widget's font size.
        small.setPointSizeF(small.pointSizeF() * 0.8);
        p.setFont(small);
        const QFontMetrics fm(small);
        // Each name on a white patch of its own, so the page's lines do not run through it.
        auto name = [&](const QString& text, int x, int baseline) {
            // The patch spans the text's advance plus one pixel on each side, and from ascent
            // above the baseline to the full font height.
            const QRect patch(x - 1, baseline - fm.ascent(), fm.horizontalAdvance(text) + 2,
                              fm.height());
            p.fillRect(patch, Qt::white);
            p.setPen(Qt::black);
            p.drawText(x, baseline, text);
        };
        // "Left" ends 4 pixels before the area's left edge and "Right" starts 4 pixels after its
        // right edge. Both sit just under the page's top edge.
        name(QStringLiteral("Left"), area.left() - fm.horizontalAdvance(QStringLiteral("Left")) - 4,
             page.top() + 2 + fm.ascent());
        name(QStringLiteral("Right"), area.right() + 4, page.top() + 2 + fm.ascent());
        name(QStringLiteral("Top"), page.left() + 3, area.top() - 3);
        name(QStringLiteral("Bottom"), page.left() + 3, area.bottom() + fm.ascent() + 2);
        p.setPen(pal.color(QPalette::Mid));
        // The frame is drawn last so it lies over the rulers.
        p.drawRect(all);
    }
};

// Always the C form with up to 15 significant digits, and 'g' drops trailing zeros: 25.4 shows as
// "25.4" and 72 as "72", whatever the user's locale.
QString FormatNumber(double value) {
    return QLocale::c().toString(value, 'g', 15);
}

// A number typed in the C form (1.5) or in the user's locale (1,5 in German).
bool ParseNumber(const QString& text, double& value) {
    // The C form is tried first, so "1.5" is read the same way in every locale.
    bool ok = false;
    const QString trimmed = text.trimmed();
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    // The comma is the C locale's group separator. With group separators rejected, "1,5" fails
    // here instead of becoming 15, and falls through to the system locale, where German reads it
    // as 1.5.
    value = c.toDouble(trimmed, &ok);
    if (!ok) {
        // Thousands separators are never taken: "1,5" must not become 15.
        QLocale system = QLocale::system();
        system.setNumberOptions(QLocale::RejectGroupSeparator);
        value = system.toDouble(trimmed, &ok);
    }
    // Rejects infinities and NaN should the parse yield them, so only finite numbers reach the
    // area conversion.
    return ok && std::isfinite(value);
}

} // namespace

CDlgSpecifyPageArea::CDlgSpecifyPageArea(UiServices& services, const FixedRect& area,
                                         QWidget* parent)
    : QDialog(parent), m_services(services), m_area(area) {
    setObjectName(QStringLiteral("CDlgSpecifyPageArea"));
    setWindowTitle(QStringLiteral("Specify Search Area"));

    // Each opening starts from the application's preferred unit; a unit picked in an earlier
    // dialog does not carry over.
    s_current_unit = PreferredAreaUnit(m_services.App());

    // The order matters. The boxes and the unit list must exist before ShowArea fills them and
    // before the groups lay them out. Signals are connected last, so selecting the current unit in
    // CreateUnitList does not run OnUnitChanged.
    CreateEdgeBoxes();
    CreateUnitList();
    ShowArea();
    QGroupBox* area_box = BuildAreaGroup();
    QGroupBox* rulers_box = BuildRulersGroup();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ConnectSignals(*buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area_box);
    layout->addWidget(rulers_box);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void CDlgSpecifyPageArea::CreateEdgeBoxes() {
    auto make_edit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        // Wide enough for "0000.0000" plus 16 pixels of padding.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000.0000")) +
                              16);
        return edit;
    };
    m_left = make_edit("Left");
    m_right = make_edit("Right");
    m_top = make_edit("Top");
    m_bottom = make_edit("Bottom");
}

void CDlgSpecifyPageArea::CreateUnitList() {
    m_units = new QComboBox(this);
    m_units->setObjectName(QStringLiteral("Units"));
    for (int unit : {AreaUnitMm, AreaUnitCm, AreaUnitIn, AreaUnitPt}) {
        const std::string_view name = AreaUnitName(unit);
        // Each row keeps its unit as item data. findData and currentData therefore still match the
        // right unit after the rows are sorted.
        m_units->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                         unit);
    }
    // The list is sorted by name, as it always was: cm, in, mm, pt.
    m_units->model()->sort(0);
    const int index = m_units->findData(s_current_unit);
    // Falls back to the first row when the current unit is not one of the four listed.
    m_units->setCurrentIndex(index >= 0 ? index : 0);
}

void CDlgSpecifyPageArea::ShowArea() {
    // Converts the stored area into the current unit. Each number is then shown by FormatNumber.
    const AreaValues values = AreaInUnit(m_area, s_current_unit);
    m_left->setText(FormatNumber(values.left));
    m_right->setText(FormatNumber(values.right));
    m_top->setText(FormatNumber(values.top));
    m_bottom->setText(FormatNumber(values.bottom));
}

QGroupBox* CDlgSpecifyPageArea::BuildAreaGroup() {
    auto* area_box = new QGroupBox(QStringLiteral("Search Text Inside This Area"), this);
    auto* grid = new QGridLayout(area_box);
    // Each field is named by its label (a buddy in the same group), not by the group's title.
    const auto labelled = [area_box](const char* text, QWidget* field) {
        auto* label = new QLabel(QString::fromLatin1(text), area_box);
        label->setBuddy(field);
        return label;
    };
    grid->addWidget(labelled("Left:", m_left), 0, 0);
    grid->addWidget(m_left, 0, 1);
    grid->addWidget(labelled("Right:", m_right), 0, 2);
    grid->addWidget(m_right, 0, 3);
    grid->addWidget(labelled("Top:", m_top), 1, 0);
    grid->addWidget(m_top, 1, 1);
    grid->addWidget(labelled("Bottom:", m_bottom), 1, 2);
    grid->addWidget(m_bottom, 1, 3);
    auto* units_row = new QHBoxLayout;
    units_row->addWidget(labelled("Measurement units:", m_units));
    units_row->addWidget(m_units);
    units_row->addStretch(1);
    // The units row spans all four grid columns.
    grid->addLayout(units_row, 2, 0, 1, 4);
    // Only the edit columns stretch; the label columns keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return area_box;
}

QGroupBox* CDlgSpecifyPageArea::BuildRulersGroup() {
    auto* rulers_box = new QGroupBox(QStringLiteral("How to Use Rulers"), this);
    auto* rulers = new QVBoxLayout(rulers_box);
    auto* hint =
        new QLabel(QStringLiteral("Open a sample document and press Ctrl+R on the keyboard "
                                  "to display rulers. Use rulers to measure coordinates "
                                  "on the page:"),
                   rulers_box);
    hint->setWordWrap(true);
    rulers->addWidget(hint);
    rulers->addWidget(new RulerPicture(rulers_box), 0, Qt::AlignHCenter);
    return rulers_box;
}

void CDlgSpecifyPageArea::ConnectSignals(const QDialogButtonBox& buttons) {
    connect(m_units, &QComboBox::currentIndexChanged, this, [this] { OnUnitChanged(); });
    connect(&buttons, &QDialogButtonBox::accepted, this, &CDlgSpecifyPageArea::accept);
    connect(&buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Only records the unit. The boxes keep their text, and accept reads whatever is typed there in
// the unit chosen last. Without valid item data, the preferred unit is used.
void CDlgSpecifyPageArea::OnUnitChanged() {
    const QVariant unit = m_units->currentData();
    s_current_unit = unit.isValid() ? unit.toInt() : PreferredAreaUnit(m_services.App());
}

// The boxes are checked in the order left, right, top, bottom. At the first one that is not a
// number, the user is alerted, the box is focused and its text selected, and the dialog stays open
// with m_area unchanged.
void CDlgSpecifyPageArea::accept() {
    AreaValues values;
    const std::array<std::pair<QLineEdit*, double*>, 4> boxes = {{
        {m_left, &values.left},
        {m_right, &values.right},
        {m_top, &values.top},
        {m_bottom, &values.bottom},
    }};
    for (const auto& [edit, value] : boxes) {
        if (!ParseNumber(edit->text(), *value)) {
            m_services.App().Alert("Please enter a number.");
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    // m_area is replaced only once all four numbers have parsed.
    m_area = AreaFromUnit(values, s_current_unit);
    QDialog::accept();
}

} // namespace tessaril

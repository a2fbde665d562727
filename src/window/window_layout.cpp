#include "window_layout.h"

#include "line_widget.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QLineEdit>
#include <QPixmap>

#include <algorithm>

// The context of the window's texts, for translators and lupdate.
class WindowLayout
{
    Q_DECLARE_TR_FUNCTIONS(WindowLayout)
};

namespace {

const QColor kGrey(0xE0, 0xE0, 0xE0);
const QColor kRed(0xFF, 0x00, 0x00);
// Room a frame's title leaves for its text: the title is inset from both ends of the frame.
constexpr int kTitleMargins = 16;

// Places are given in twips; 15 twips are one pixel.
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// 宋体 where it is installed, else the CJK font closest to its metrics: full-width Chinese
// characters and half-width Latin ones, so texts fill their labels as the layout expects and
// the blanks of "将地址       改为" leave room for the box laid over them.
const QStringList kChineseFamilies = {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                      QStringLiteral("Noto Sans Mono CJK SC"),
                                      QStringLiteral("Noto Sans CJK SC")};

QFont fontOf(const QStringList &families, double pointSize, int weight)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont chineseFont(double pointSize, int weight = QFont::Normal)
{
    return fontOf(kChineseFamilies, pointSize, weight);
}

// A named Latin font; where it is missing, a proportional font that also has the Chinese
// characters of a caption such as "二氧化碳".
QFont latinFont(const QString &family, double pointSize, int weight)
{
    return fontOf(QStringList{family, QStringLiteral("Noto Sans CJK SC")} + kChineseFamilies,
                  pointSize, weight);
}

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

template <typename T> T *named(T *widget, const QString &name, QRect place)
{
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

QGroupBox *frame(QWidget *parent, const QString &name, const QString &caption, QRect place)
{
    auto *box = named(new QGroupBox(caption, parent), name, place);
    setBackground(box, kGrey);
    return box;
}

QLabel *label(QWidget *parent, const QString &name, const QString &caption, QRect place,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto *l = named(new QLabel(caption, parent), name, place);
    l->setAlignment(alignment);
    return l;
}

QLineEdit *textBox(QWidget *parent, const QString &name, const QString &text, QRect place,
                   bool centred = false)
{
    auto *box = named(new QLineEdit(text, parent), name, place);
    if (centred)
        box->setAlignment(Qt::AlignCenter);
    return box;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, QRect place)
{
    return named(new QPushButton(caption, parent), name, place);
}

QPushButton *largeButton(QWidget *parent, const QString &name, const QString &caption, QRect place)
{
    auto *b = button(parent, name, caption, place);
    b->setFont(chineseFont(14.25, QFont::Bold));
    QPalette palette = b->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::HighlightedText));
    b->setPalette(palette);
    return b;
}

QComboBox *dropDown(QWidget *parent, const QString &name, const QStringList &entries,
                    const QString &text, QRect place)
{
    auto *combo = named(new QComboBox(parent), name, place);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(entries);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    // Only a chosen entry selects: text typed into the edit field never does, neither through
    // completion nor when editing ends on a text that matches an entry.
    combo->setCompleter(nullptr);
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    // What the field shows is what is used and saved: typed text that is not the selected
    // entry goes back to that entry when editing ends (with none selected, to what the field
    // showed before).
    QLineEdit *edit = combo->lineEdit();
    edit->setProperty("shownText", text);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &now) {
        if (!edit->isModified())
            edit->setProperty("shownText", now);
    });
    QObject::connect(edit, &QLineEdit::editingFinished, combo, [combo, edit] {
        if (!edit->isModified())
            return;
        const int selected = combo->currentIndex();
        combo->setEditText(selected >= 0 ? combo->itemText(selected)
                                         : edit->property("shownText").toString());
        edit->setModified(false);
    });
    return combo;
}

QLabel *lightImage(QWidget *parent, const QString &name, const QString &image, QRect place)
{
    auto *img = named(new QLabel(parent), name, place);
    img->setPixmap(QPixmap(image));
    img->setScaledContents(true);
    img->setToolTip(WindowLayout::tr("数据采集通讯状态指示"));
    return img;
}

// The width a control's text can use: its own, up to the first control of its frame that lies
// over it (the design lays boxes over the ends of some labels).
int roomOf(const QWidget *control)
{
    int room = control->width();
    for (const QWidget *other :
         control->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != control && other->geometry().intersects(control->geometry()) &&
            other->x() > control->x())
            room = std::min(room, other->x() - control->x());
    }
    return room;
}

// A translation may give shorter forms of its text (Qt Linguist's length variants, longest
// first, apart by U+009C): the longest that fits its room at the control's font is shown, and a
// control that shows a shorter one carries the whole text as its tooltip.
const QChar kFormSeparator(0x9C);

QString fitted(QWidget *control, const QString &text, int room)
{
    const QStringList forms = text.split(kFormSeparator);
    const QFontMetrics metrics(control->font());
    const auto fits = [&](const QString &form) { return metrics.horizontalAdvance(form) <= room; };
    const auto shown = std::find_if(forms.begin(), forms.end(), fits);
    const QString &form = shown == forms.end() ? forms.last() : *shown;
    if (form != forms.first())
        control->setToolTip(forms.first());
    return form;
}

// Every caption with shorter forms, at its control's final font and place.
void fitCaptions(QWidget *window)
{
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (l->text().contains(kFormSeparator))
            l->setText(fitted(l, l->text(), roomOf(l)));
    }
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (b->text().contains(kFormSeparator))
            b->setText(fitted(b, b->text(), roomOf(b)));
    }
    for (QGroupBox *g : window->findChildren<QGroupBox *>()) {
        if (g->title().contains(kFormSeparator))
            g->setTitle(fitted(g, g->title(), g->width() - kTitleMargins));
    }
}

void buildModbusSettings(QWidget *window, Controls &ui)
{
    auto *f = frame(window, "Frame10", WindowLayout::tr("MODBUS设置"), twips(120, 120, 6015, 735));
    label(f, "Label8(0)", WindowLayout::tr("设备地址"), twips(120, 360, 855, 255));
    ui.txtStationID = textBox(f, "txtStationID", "2", twips(840, 360, 495, 270), true);
    label(f, "Label8(3)", WindowLayout::tr("功 能 码"), twips(1560, 360, 855, 255));
    ui.txtFunID = textBox(f, "txtFunID", "3", twips(2280, 360, 495, 270), true);
    label(f, "Label8(1)", WindowLayout::tr("超始地址"), twips(2880, 360, 855, 255));
    ui.txtStartID = textBox(f, "txtStartID", "0", twips(3600, 360, 495, 270), true);
    label(f, "Label8(2)", WindowLayout::tr("数据长度"), twips(4320, 360, 735, 255));
    ui.txtDataLength = textBox(f, "txtDataLength", "1", twips(5040, 360, 495, 270), true);
}

void buildPortSettings(QWidget *window, Controls &ui)
{
    auto *f = frame(window, "Frame5", WindowLayout::tr("串口设置"), twips(6360, 120, 5835, 780));
    label(f, "Label3", WindowLayout::tr("串口号"), twips(120, 240, 615, 255));
    QStringList ports;
    for (int k = 0; k < 16; ++k)
        ports << QStringLiteral("COM%1").arg(k + 1);
    ui.Combo1 = dropDown(f, "Combo1", ports, "COM4", twips(720, 240, 1095, 300));
    label(f, "Label5(2)", WindowLayout::tr("波特率"), twips(2040, 240, 615, 255));
    ui.Combo2 = dropDown(f, "Combo2", {"4800", "9600", "14400", "19200"}, "19200",
                         twips(2640, 240, 1095, 300));
    ui.cmdCom = button(f, "cmdCom", WindowLayout::tr("保存设置"), twips(4200, 240, 1095, 375));
}

void buildValueDisplay(QWidget *window, Controls &ui)
{
    auto *f = frame(window, "Frame2", WindowLayout::tr("观察窗"), twips(120, 960, 6135, 3735));
    ui.PictureShow = named(new QWidget(f), "PictureShow", twips(360, 360, 5295, 2775));
    setBackground(ui.PictureShow, kGrey);

    auto *unitName = label(ui.PictureShow, "lblDanWei(1)", WindowLayout::tr("二氧化碳"),
                           twips(120, 840, 1455, 495));
    unitName->setFont(latinFont("Perpetua Titling MT", 18, QFont::Light));
    setTextColour(unitName, Qt::black);

    auto *value = textBox(ui.PictureShow, "txtValue(0)", "0", twips(1920, 720, 2295, 780), true);
    value->setFont(chineseFont(36));
    ui.txtValue.add(0, value);

    auto *unit = label(ui.PictureShow, "lblDanWei(8)", "ppm", twips(4440, 840, 855, 495));
    unit->setFont(latinFont("Arial Black", 18, QFont::Black));
    setTextColour(unit, kRed);
}

void buildStatus(QWidget *window, Controls &ui)
{
    auto *f =
        frame(window, "Frame6", WindowLayout::tr("运行状态指示"), twips(6360, 960, 5895, 615));
    auto *lights = named(new QWidget(f), "Picture2", twips(120, 240, 900, 255));
    setBackground(lights, kGrey);
    // Created back to front: green at the back, then yellow, red in front.
    ui.imgConnected =
        lightImage(lights, "imgConnected", ":/images/light_green.xpm", twips(360, 0, 240, 240));
    ui.ImgYellow =
        lightImage(lights, "ImgYellow", ":/images/light_yellow.xpm", twips(360, 0, 240, 240));
    // All three 16 x 16, so that they are interchangeable at one spot (the red one's design
    // width of 225 twips would squeeze its disc by a pixel).
    ui.imgNotConnected =
        lightImage(lights, "imgNotConnected", ":/images/light_red.xpm", twips(360, 0, 240, 240));

    ui.lblErrCounter =
        label(f, "lblErrCounter", "0", twips(1200, 240, 855, 255), Qt::AlignHCenter | Qt::AlignTop);
    ui.lblErrCounter->setToolTip(WindowLayout::tr("误码率"));
    auto *slash = new LineWidget(QPoint(2160 / 15, 240 / 15), QPoint(2040 / 15, 480 / 15), f);
    slash->setObjectName("Line1");
    ui.lblCounter =
        label(f, "lblCounter", "0", twips(2280, 240, 735, 255), Qt::AlignHCenter | Qt::AlignTop);
    ui.lblCounter->setToolTip(WindowLayout::tr("测试统计"));
}

void buildParameterRow(QWidget *window, Controls &ui)
{
    auto *f = frame(window, "Frame7", WindowLayout::tr("参数"), twips(6360, 1680, 5895, 1455));
    label(f, "lblsetValue(4)", WindowLayout::tr("CO2误差校正"), twips(120, 480, 1335, 255));
    ui.txtsetValue.add(4, textBox(f, "txtsetValue(4)", "1", twips(1320, 480, 975, 270), true));
    ui.cmdREAD.add(4,
                   button(f, "cmdREAD(4)", WindowLayout::tr("读出"), twips(2640, 480, 1215, 375)));
    ui.cmdSet.add(4, button(f, "cmdSet(4)", WindowLayout::tr("设置"), twips(4200, 480, 1215, 375)));
    setTextColour(label(f, "Label2(2)", WindowLayout::tr("值范围为：1-1000,默认500"),
                        twips(240, 1080, 2415, 255)),
                  kRed);
}

void buildDeviceAddress(QWidget *window, Controls &ui)
{
    auto *f = frame(window, "Frame12", WindowLayout::tr("设备地址修改操作"),
                    twips(6360, 3240, 5895, 1455));
    //: The old-address box lies over the blanks, the new one after the text: keep both words
    //: clear of the boxes.
    label(f, "Label2(7)", WindowLayout::tr("将地址       改为"), twips(360, 480, 1575, 255));
    ui.txtSetID.add(0, textBox(f, "txtSetID(0)", "1", twips(960, 480, 435, 270)));
    ui.txtSetID.add(1, textBox(f, "txtSetID(1)", "1", twips(2280, 480, 555, 270)));
    ui.cmdChangeID =
        button(f, "cmdChangeID", WindowLayout::tr("执行"), twips(4080, 240, 1215, 495));
    ui.cmdReadAdd =
        button(f, "cmdReadAdd", WindowLayout::tr("读地址"), twips(4080, 840, 1215, 495));
    setTextColour(
        label(f, "Label2(13)", WindowLayout::tr("地址值范围为：1-249"), twips(360, 960, 1815, 255)),
        kRed);
}

void buildDataQuery(QWidget *window, Controls &ui)
{
    auto *f =
        frame(window, "Frame11", WindowLayout::tr("数据查询操作"), twips(120, 4800, 12135, 1215));
    label(f, "Label8(4)", WindowLayout::tr("定时时长(ms)"), twips(960, 480, 1215, 255));
    ui.txtTimerSet = textBox(f, "txtTimerSet", "1000", twips(2400, 480, 615, 270));
    ui.comDoOnce =
        largeButton(f, "comDoOnce", WindowLayout::tr("单次"), twips(3240, 360, 1680, 600));
    ui.cmdOneM = largeButton(f, "cmdOneM", WindowLayout::tr("循环"), twips(5280, 360, 1920, 600));
    ui.cmdStopOnce =
        largeButton(f, "cmdStopOnce", WindowLayout::tr("停止"), twips(7440, 360, 1800, 600));
    ui.Command1 =
        largeButton(f, "Command1", WindowLayout::tr("主动上传模式"), twips(9480, 360, 2400, 600));

    // Not started: it does not tick until polling gives it a period.
    ui.Timer2 = new QTimer(window);
    ui.Timer2->setObjectName("Timer2");
    // Polling periods are short (down to 50 ms): keep ticks to the millisecond.
    ui.Timer2->setTimerType(Qt::PreciseTimer);
}

void buildCommandEcho(QWidget *window, Controls &ui)
{
    auto *f = frame(window, "Frame1", WindowLayout::tr("二次开发命令观察窗口"),
                    twips(120, 6120, 12135, 1335));
    label(f, "Label1", WindowLayout::tr("发送命令:"), twips(120, 240, 855, 255));
    ui.txtCommand = textBox(f, "txtCommand", "", twips(960, 240, 4575, 315));
    label(f, "Label7", WindowLayout::tr("接收命令:"), twips(120, 600, 855, 255));
    ui.txtState = named(new QPlainTextEdit(f), "txtState", twips(960, 600, 10935, 615));
    ui.txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

} // namespace

void buildWindow(QWidget *window, Controls &ui)
{
    window->setObjectName("frmMain");
    window->setWindowTitle(WindowLayout::tr("VQ27D43二氧化碳传感器"));
    window->setWindowIcon(QIcon(":/images/app_icon.xpm"));
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    window->setFixedSize(12360 / 15, 7590 / 15);
    window->setFont(chineseFont(9));
    setBackground(window, kGrey);

    buildModbusSettings(window, ui);
    buildPortSettings(window, ui);
    buildValueDisplay(window, ui);
    buildStatus(window, ui);
    buildParameterRow(window, ui);
    buildDeviceAddress(window, ui);
    buildDataQuery(window, ui);
    buildCommandEcho(window, ui);
    fitCaptions(window);
}

// The main window as the operator sees it: every control at its place in its frame, with its
// text, colours and fonts, and the state it shows once started.

#include "diagnostics/status_line.h"
#include "language/translations.h"
#include "panel/status_light.h"
#include "support/language_rows.h"
#include "support/message_recorder.h"
#include "window/main_window.h"
#include "window/window_layout.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QRawFont>
#include <QRegularExpression>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// 15 twips are one pixel.
QRect twips(int left, int top, int width, int height)
{
    // The division is in whole numbers: twips(120, 120, 6015, 735) gives a place of (8, 8) and a
    // size of 401 x 49 pixels.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// The first class that matches decides. A widget of none of these classes gives an empty text,
// which is what the rows for PictureShow and Picture2 expect.
QString shownText(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (auto *box = qobject_cast<const QGroupBox *>(w))
        return box->title();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(w))
        return edit->toPlainText();
    if (auto *list = qobject_cast<const QComboBox *>(w))
        return list->currentText();
    return {};
}

// Widgets other than labels and edit fields give no flags at all, so a caller has to check the
// class before it reads "not centred" out of the result.
Qt::Alignment alignmentOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->alignment();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->alignment();
    return {};
}

// The controls the operator sees, by name, with the characters they show.
QList<QWidget *> namedControls(const QWidget &window)
{
    QList<QWidget *> controls;
    // The search goes down through the frames, so a control inside PictureShow, itself inside
    // Frame2, is found too. The window itself is not part of the result.
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // Qt gives inner parts of its own widgets names that begin with "qt_", such as the
        // viewport of a scroll area. Those and the unnamed ones are no controls of the layout.
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            controls << w;
    }
    return controls;
}

// The controls of the fixed area, without the status line below it.
QList<QWidget *> fixedControls(MainWindow &window)
{
    QList<QWidget *> controls = namedControls(window);
    controls.removeIf([&window](const QWidget *w) {
        return w == &window.diagnostics().statusLine() ||
               window.diagnostics().statusLine().isAncestorOf(w);
    });
    return controls;
}

// How far a text reaches past its control; 0 when it fits. A frame's title is measured where the
// style draws it.
int overflow(const QWidget *w)
{
    if (auto *box = qobject_cast<const QGroupBox *>(w)) {
        // The option is filled in as for painting the frame, so the style answers with the
        // rectangle it would draw the title in, its indent and alignment included.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        // The larger excess of the two sides counts, and the 0 in the list keeps a title that fits
        // from giving a negative result. In a frame 401 pixels wide the right edge is 400: a title
        // from 8 to 405 gives max(0, -8, 5) = 5.
        return std::max({0, -title.left(), title.right() - box->rect().right()});
    }
    // Edit fields, lists and pictures are not measured and count as fitting.
    if (!qobject_cast<const QLabel *>(w) && !qobject_cast<const QAbstractButton *>(w))
        return 0;
    // A text of 70 pixels in a label 57 wide gives 13; one of 50 gives 0 instead of -7.
    return std::max(0, QFontMetrics(w->font()).horizontalAdvance(shownText(w)) - w->width());
}

// The characters of a label that lie under a control laid over it (a later one of its frame).
QString hiddenCharacters(const QLabel *label)
{
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    // Where the text begins, in the coordinates of the parent, which the siblings' geometry uses
    // as well. A centred text of 40 pixels in a label 100 wide begins 30 after the label's x; with
    // another alignment it is taken to begin at x.
    const int left = label->x() + (label->alignment() & Qt::AlignHCenter
                                       ? (label->width() - metrics.horizontalAdvance(text)) / 2
                                       : 0);
    const QObjectList &siblings = label->parentWidget()->children();
    QString hidden;
    // Children of one parent are stacked in the order of this list, so just those after the label
    // can cover it.
    for (qsizetype k = siblings.indexOf(label) + 1; k < siblings.size(); ++k) {
        auto *other = qobject_cast<const QWidget *>(siblings[k]);
        if (!other || !other->geometry().intersects(label->geometry()))
            continue;
        // Each character takes the span between the widths of the text before it and the text
        // including it. With a box from x = 60 to 79, a character from 50 to 60 merely touches it
        // and stays visible, while one from 55 to 65 counts as hidden. Blanks may be covered.
        // Heights are not compared beyond the intersection test above.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int from = left + metrics.horizontalAdvance(text.left(i));
            const int to = left + metrics.horizontalAdvance(text.left(i + 1));
            if (!text[i].isSpace() && to > other->x() && from < other->geometry().right())
                hidden += text[i];
        }
    }
    return hidden;
}

// Hands out length variants for two captions of the window, as a translation into a language
// with long words would: the whole text, a shorter one, and one shorter still.
class VariantsTranslator : public QTranslator
{
  public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null string tells Qt that this translator has no answer, so the search goes on and
        // ends at the source text if nobody else has one.
        if (QLatin1String(context) != QLatin1String("WindowLayout"))
            return {};
        const QString text = QString::fromUtf8(source);
        // U+009C is the character Qt itself uses between the length variants of one text. The
        // variants stand in order from the longest to the shortest.
        const QChar next(0x9C);
        if (text == QStringLiteral("停止")) // room for the whole text
            return QStringLiteral("Halt") + next + QStringLiteral("H");
        if (text == QStringLiteral("主动上传模式")) // room for the second only
            return QStringLiteral("Unsolicited readings from the sensor") + next +
                   QStringLiteral("Unasked") + next + QStringLiteral("U");
        if (text == QStringLiteral("读出")) // room for none: the shortest
            return QString(40, 'W') + next + QString(30, 'W');
        return {};
    }
};

} // namespace

// The checks run on a window that init() builds afresh for each test function and data row; tests
// that depend on the language replace it through buildIn(). In controls, colours and fonts the
// row's tag is the object name of the widget to look up, so a row must be named exactly like its
// control. The text tests collect their findings in a list and compare once at the end, so one
// failure names all the controls concerned.
class WindowLayoutTest : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void colours_data();
    void colours();
    void fonts_data();
    void fonts();
    void tooltips();
    void window();
    void textsHaveGlyphs_data();
    void textsHaveGlyphs();
    void textsFitTheirControls_data();
    void textsFitTheirControls();
    void englishWindowSpeaksEnglish();
    void shorterFormsWhereTheWholeDoesNotFit();
    void addressBoxesLeaveBothWordsVisible_data();
    void addressBoxesLeaveBothWordsVisible();
    void lightsAtOneSpot();
    void listsAtCreation();
    void startedState();

  private:
    // These two stand outside the slots section, so QtTest does not run them as tests.
    void buildIn(Language language);
    static void languages();

    // One folder serves all the windows of the run. A file that a test left in it would be met by
    // the windows built later, and startedState counts on a start without comm.set.
    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;
    // Belongs to window_ and is set again with each new window; it must not be used once that
    // window is reset.
    MessageRecorder *messages_ = nullptr;
};

void WindowLayoutTest::init()
{
    // When this fails, QtTest does not run the test function, so no test works with a missing
    // window.
    QVERIFY(dir_.isValid());
    auto recorder = std::make_unique<MessageRecorder>();
    // The plain pointer is taken before the recorder moves into the window, after which the local
    // pointer is empty.
    messages_ = recorder.get();
    // No comm.set: the window starts with no port selected and opens nothing.
    window_ = std::make_unique<MainWindow>(dir_.path(), nullptr, std::move(recorder));
}

void WindowLayoutTest::cleanup()
{
    // The window goes before the language is switched, so no living window meets the change.
    window_.reset();
    useLanguage(Language::Chinese); // the next window's texts are the source texts again
}

// The window built anew, speaking `language`.
void WindowLayoutTest::buildIn(Language language)
{
    // The order matters: the captions are fetched while the window is built, so the language has
    // to be set before the constructor runs. A window built earlier would keep its old texts.
    window_.reset();
    useLanguage(language);
    auto recorder = std::make_unique<MessageRecorder>();
    messages_ = recorder.get();
    window_ = std::make_unique<MainWindow>(dir_.path(), nullptr, std::move(recorder));
}

void WindowLayoutTest::languages()
{
    // The rows have to carry a column named "language", since the tests that use them fetch it by
    // that name.
    addLanguageRows();
}

void WindowLayoutTest::controls_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("centred");

    // Adds one row, tagged with the control's object name. The last value is compared for labels
    // and edit fields alone, so the default of false says nothing about frames, buttons, lists or
    // pictures.
    auto row = [](const char *name, const char *kind, const char *container, QRect place,
                  const QString &text, bool centred = false) {
        QTest::newRow(name) << QString(kind) << QString(container) << place << text << centred;
    };
    // clang-format off
    row("Frame10", "QGroupBox", "frmMain", twips(120, 120, 6015, 735), "MODBUS设置");
    row("Frame5", "QGroupBox", "frmMain", twips(6360, 120, 5835, 780), "串口设置");
    row("Frame2", "QGroupBox", "frmMain", twips(120, 960, 6135, 3735), "观察窗");
    row("Frame6", "QGroupBox", "frmMain", twips(6360, 960, 5895, 615), "运行状态指示");
    row("Frame7", "QGroupBox", "frmMain", twips(6360, 1680, 5895, 1455), "参数");
    row("Frame12", "QGroupBox", "frmMain", twips(6360, 3240, 5895, 1455), "设备地址修改操作");
    row("Frame11", "QGroupBox", "frmMain", twips(120, 4800, 12135, 1215), "数据查询操作");
    row("Frame1", "QGroupBox", "frmMain", twips(120, 6120, 12135, 1335), "二次开发命令观察窗口");

    // From here on a place counts from the corner of the container, not of the window. This label
    // is at (8, 24) in Frame10, which is itself at (8, 8), so it appears at (16, 32) in the
    // window.
    row("Label8(0)", "QLabel", "Frame10", twips(120, 360, 855, 255), "设备地址");
    // The texts are those after start-up. The bare layout has "2" here and "19200" in Combo2, as
    // listsAtCreation checks; starting the window turns them into "1" and "9600".
    row("txtStationID", "QLineEdit", "Frame10", twips(840, 360, 495, 270), "1", true);
    row("Label8(3)", "QLabel", "Frame10", twips(1560, 360, 855, 255), "功 能 码");
    row("txtFunID", "QLineEdit", "Frame10", twips(2280, 360, 495, 270), "3", true);
    row("Label8(1)", "QLabel", "Frame10", twips(2880, 360, 855, 255), "超始地址");
    row("txtStartID", "QLineEdit", "Frame10", twips(3600, 360, 495, 270), "0", true);
    row("Label8(2)", "QLabel", "Frame10", twips(4320, 360, 735, 255), "数据长度");
    row("txtDataLength", "QLineEdit", "Frame10", twips(5040, 360, 495, 270), "1", true);

    row("Label3", "QLabel", "Frame5", twips(120, 240, 615, 255), "串口号");
    row("Combo1", "QComboBox", "Frame5", twips(720, 240, 1095, 300), "COM4");
    row("Label5(2)", "QLabel", "Frame5", twips(2040, 240, 615, 255), "波特率");
    row("Combo2", "QComboBox", "Frame5", twips(2640, 240, 1095, 300), "9600");
    row("cmdCom", "QPushButton", "Frame5", twips(4200, 240, 1095, 375), "保存设置");

    // A container inside a frame: the three rows below are placed relative to this picture and not
    // to Frame2.
    row("PictureShow", "QWidget", "Frame2", twips(360, 360, 5295, 2775), "");
    row("lblDanWei(1)", "QLabel", "PictureShow", twips(120, 840, 1455, 495), "二氧化碳");
    row("txtValue(0)", "QLineEdit", "PictureShow", twips(1920, 720, 2295, 780), "0", true);
    row("lblDanWei(8)", "QLabel", "PictureShow", twips(4440, 840, 855, 495), "ppm");

    // The three lights inside this picture have no rows here, because they share one place;
    // lightsAtOneSpot checks them.
    row("Picture2", "QWidget", "Frame6", twips(120, 240, 900, 255), "");
    row("lblErrCounter", "QLabel", "Frame6", twips(1200, 240, 855, 255), "0", true);
    row("lblCounter", "QLabel", "Frame6", twips(2280, 240, 735, 255), "0", true);

    row("lblsetValue(4)", "QLabel", "Frame7", twips(120, 480, 1335, 255), "CO2误差校正");
    row("txtsetValue(4)", "QLineEdit", "Frame7", twips(1320, 480, 975, 270), "1", true);
    row("cmdREAD(4)", "QPushButton", "Frame7", twips(2640, 480, 1215, 375), "读出");
    row("cmdSet(4)", "QPushButton", "Frame7", twips(4200, 480, 1215, 375), "设置");
    row("Label2(2)", "QLabel", "Frame7", twips(240, 1080, 2415, 255), "值范围为：1-1000,默认500");

    row("Label2(7)", "QLabel", "Frame12", twips(360, 480, 1575, 255), "将地址       改为");
    row("txtSetID(0)", "QLineEdit", "Frame12", twips(960, 480, 435, 270), "1");
    row("txtSetID(1)", "QLineEdit", "Frame12", twips(2280, 480, 555, 270), "1");
    row("cmdChangeID", "QPushButton", "Frame12", twips(4080, 240, 1215, 495), "执行");
    row("cmdReadAdd", "QPushButton", "Frame12", twips(4080, 840, 1215, 495), "读地址");
    row("Label2(13)", "QLabel", "Frame12", twips(360, 960, 1815, 255), "地址值范围为：1-249");

    row("Label8(4)", "QLabel", "Frame11", twips(960, 480, 1215, 255), "定时时长(ms)");
    row("txtTimerSet", "QLineEdit", "Frame11", twips(2400, 480, 615, 270), "1000");
    row("comDoOnce", "QPushButton", "Frame11", twips(3240, 360, 1680, 600), "单次");
    row("cmdOneM", "QPushButton", "Frame11", twips(5280, 360, 1920, 600), "循环");
    row("cmdStopOnce", "QPushButton", "Frame11", twips(7440, 360, 1800, 600), "停止");
    row("Command1", "QPushButton", "Frame11", twips(9480, 360, 2400, 600), "主动上传模式");

    row("Label1", "QLabel", "Frame1", twips(120, 240, 855, 255), "发送命令:");
    row("txtCommand", "QLineEdit", "Frame1", twips(960, 240, 4575, 315), "");
    row("Label7", "QLabel", "Frame1", twips(120, 600, 855, 255), "接收命令:");
    row("txtState", "QPlainTextEdit", "Frame1", twips(960, 600, 10935, 615), "");
    // clang-format on
}

void WindowLayoutTest::controls()
{
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(bool, centred);

    const QString name = QTest::currentDataTag();
    auto *control = window_->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    // Asks by class name and also accepts a subclass, so a row states the least the control has to
    // be.
    QVERIFY(control->inherits(qPrintable(kind)));
    QCOMPARE(control->parentWidget()->objectName(), container);
    QCOMPARE(control->geometry(), place);
    QCOMPARE(shownText(control), text);
    // The mask keeps the horizontal centre flag alone, so a vertical alignment set beside it does
    // not matter.
    if (qobject_cast<QLabel *>(control) || qobject_cast<QLineEdit *>(control))
        QCOMPARE(bool(alignmentOf(control) & Qt::AlignHCenter), centred);
    // Tells whether the control would be seen once the window is shown, so it also works on a
    // window that is not on the screen.
    QVERIFY(control->isVisibleTo(window_.get()));
}

void WindowLayoutTest::colours_data()
{
    // Each row checks a single role: the background for the window, frames and pictures, the text
    // colour for labels.
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("colour");

    const QColor grey(0xE0, 0xE0, 0xE0);
    const QColor red(0xFF, 0x00, 0x00);
    QTest::newRow("frmMain") << QPalette::Window << grey;
    for (const char *name : {"Frame10", "Frame5", "Frame2", "Frame6", "Frame7", "Frame12",
                             "Frame11", "Frame1", "PictureShow", "Picture2"})
        QTest::newRow(name) << QPalette::Window << grey;
    QTest::newRow("Label2(2)") << QPalette::WindowText << red;
    QTest::newRow("Label2(13)") << QPalette::WindowText << red;
    QTest::newRow("lblDanWei(8)") << QPalette::WindowText << red;
    QTest::newRow("lblDanWei(1)") << QPalette::WindowText << QColor(Qt::black);
}

void WindowLayoutTest::colours()
{
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, colour);

    const QString name = QTest::currentDataTag();
    // findChild() searches below the window and would not find the window itself, so its row is
    // answered separately.
    QWidget *w = name == "frmMain" ? window_.get() : window_->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->palette().color(role), colour);
    // The palette alone proves little for a background: a child widget fills itself with its
    // Window colour if autoFillBackground is set. A top-level window is filled without it.
    if (role == QPalette::Window)
        QVERIFY(w->autoFillBackground() || w == window_.get());
}

void WindowLayoutTest::fonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("weight");

    for (const char *name : {"comDoOnce", "cmdOneM", "cmdStopOnce", "Command1"})
        QTest::newRow(name) << "宋体" << 14.25 << int(QFont::Bold);
    QTest::newRow("txtValue(0)") << "宋体" << 36.0 << int(QFont::Normal);
    QTest::newRow("lblDanWei(1)") << "Perpetua Titling MT" << 18.0 << 300;
    QTest::newRow("lblDanWei(8)") << "Arial Black" << 18.0 << 900;
}

void WindowLayoutTest::fonts()
{
    QFETCH(QString, family);
    QFETCH(double, points);
    QFETCH(int, weight);

    auto *w = window_->findChild<QWidget *>(QTest::currentDataTag());
    QVERIFY(w);
    // families() gives the names asked for and not the font the system put in their place, so this
    // holds on a machine without these fonts. value(0) turns an empty list into an empty name,
    // which fails the comparison instead of reading past the end.
    QCOMPARE(w->font().families().value(0), family);
    // pointSizeF() keeps the fraction of 14.25, which pointSize() would round away.
    QCOMPARE(w->font().pointSizeF(), points);
    QCOMPARE(int(w->font().weight()), weight);
}

void WindowLayoutTest::tooltips()
{
    const Controls &ui = window_->controls();
    // The lights lie on top of one another and the front one receives the mouse, so the tip has to
    // be on all three to appear in any state.
    for (QLabel *light : {ui.imgNotConnected, ui.ImgYellow, ui.imgConnected})
        QCOMPARE(light->toolTip(), QString("数据采集通讯状态指示"));
    QCOMPARE(ui.lblErrCounter->toolTip(), QString("误码率"));
    QCOMPARE(ui.lblCounter->toolTip(), QString("测试统计"));
}

void WindowLayoutTest::window()
{
    MainWindow &w = *window_;
    QCOMPARE(w.objectName(), QString("frmMain"));
    QCOMPARE(w.windowTitle(), QString("VQ27D43二氧化碳传感器"));
    // The fixed area is 824 x 506; the status line adds its height below it, and only that.
    const QSize size(824, 506 + StatusLine::Height);
    QCOMPARE(w.size(), size);
    // With the minimum and the maximum both equal to the size, the operator cannot resize the
    // window.
    QCOMPARE(w.minimumSize(), size);
    QCOMPARE(w.maximumSize(), size);
    QCOMPARE(w.diagnostics().statusLine().geometry(), QRect(0, 506, 824, StatusLine::Height));
    for (QWidget *control : namedControls(w)) {
        if (control == &w.diagnostics().statusLine() ||
            w.diagnostics().statusLine().isAncestorOf(control))
            continue;
        // mapTo() adds up the offsets of all the frames on the way. txtState is at (64, 40) in
        // Frame1, which is at (8, 408), so it begins at (72, 448); with 729 x 41 pixels it ends
        // before 801 and 489, inside the 824 x 506 area.
        const QRect place(control->mapTo(&w, QPoint(0, 0)), control->size());
        QVERIFY2(QRect(0, 0, 824, 506).contains(place), qPrintable(control->objectName()));
    }
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    const QIcon icon = w.windowIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));

    QVERIFY(qobject_cast<QLineEdit *>(w.controls().txtCommand));
    // The field is 41 pixels high and what it receives can be longer, so the scroll bar must stay
    // available.
    QVERIFY(w.controls().txtState->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);

    auto *line = w.findChild<QWidget *>("Line1");
    QVERIFY(line);
    QCOMPARE(line->parentWidget()->objectName(), QString("Frame6"));
    // Both ends of the line, at pixels (144, 16) and (136, 32) of Frame6, have to lie inside the
    // widget that draws it. The line leans by 8 pixels over a height of 16.
    QVERIFY(line->geometry().contains(QPoint(2160 / 15, 240 / 15)));
    QVERIFY(line->geometry().contains(QPoint(2040 / 15, 480 / 15)));
}

void WindowLayoutTest::textsHaveGlyphs_data()
{
    languages();
}

// Every character a control shows is in the font that control resolves to, so no text falls
// back to boxes or to a font that lacks it.
void WindowLayoutTest::textsHaveGlyphs()
{
    QFETCH(Language, language);
    buildIn(language);
    QStringList missing;
    // The status line is included here, unlike in the fit test below.
    for (QWidget *w : namedControls(*window_)) {
        // A raw font is one physical font without the substitutes QFont would quietly draw from,
        // so a character it lacks comes to light.
        const QRawFont font = QRawFont::fromFont(w->font());
        QVERIFY(font.isValid());
        // UCS-4 gives whole characters; in UTF-16 one beyond U+FFFF would be looked up as two
        // halves that no font has.
        for (char32_t c : shownText(w).toUcs4()) {
            if (!QChar::isSpace(c) && !font.supportsCharacter(c))
                missing << w->objectName() + ": " + QString::fromUcs4(&c, 1) + " in " +
                               font.familyName();
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join("; ")));
}

void WindowLayoutTest::textsFitTheirControls_data()
{
    languages();
}

// At the font in use, every caption, button text and frame title stays inside its control, and
// no character of a label lies under a box laid over the label.
void WindowLayoutTest::textsFitTheirControls()
{
    QFETCH(Language, language);
    buildIn(language);
    QStringList clipped;
    for (QWidget *w : fixedControls(*window_)) {
        if (const int past = overflow(w))
            clipped << QString("%1 \"%2\" (%3 px)").arg(w->objectName(), shownText(w)).arg(past);
        auto *label = qobject_cast<QLabel *>(w);
        // For a control that is no label the text stays empty and nothing is added.
        if (const QString hidden = label ? hiddenCharacters(label) : QString(); !hidden.isEmpty())
            clipped << QString("%1 \"%2\" (%3 hidden)").arg(w->objectName(), shownText(w), hidden);
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
}

// In English no Chinese is left in the fixed window, and a control that shows a shorter form
// of its text carries the whole one as its tooltip.
void WindowLayoutTest::englishWindowSpeaksEnglish()
{
    QMap<QString, QString> sources; // the Chinese text of each control, by name
    // Read from the Chinese window of init() before buildIn() destroys it. The names are the same
    // in both languages and serve as the key.
    for (QWidget *w : fixedControls(*window_))
        sources.insert(w->objectName(), shownText(w));

    buildIn(Language::English);
    const QRegularExpression han("\\p{Han}");
    QVERIFY2(!han.match(window_->windowTitle()).hasMatch(), qPrintable(window_->windowTitle()));
    QStringList chinese;
    QStringList shortened;
    for (QWidget *w : fixedControls(*window_)) {
        // The tooltip is searched as well, since a whole text left in Chinese could hide there
        // behind a translated caption.
        if (han.match(shownText(w) + w->toolTip()).hasMatch())
            chinese << w->objectName() + ": " + shownText(w) + " " + w->toolTip();
        // The Chinese text serves as the key into the translations, and the part before the first
        // U+009C is the whole form. A text without a translation, such as "COM4", comes back
        // unchanged and then equals what the control shows.
        const QString whole =
            QCoreApplication::translate("WindowLayout", qPrintable(sources.value(w->objectName())))
                .split(QChar(0x9C))
                .constFirst();
        if (shownText(w) != whole) {
            shortened << w->objectName();
            QCOMPARE(w->toolTip(), whole);
        }
    }
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join("; ")));
    // Makes sure the tooltip comparison in the loop ran for at least one control.
    QVERIFY(shortened.contains("Command1")); // "Active upload mode" does not fit at its size
}

// A caption with shorter forms shows the longest that fits, the whole text as its tooltip.
void WindowLayoutTest::shorterFormsWhereTheWholeDoesNotFit()
{
    VariantsTranslator translator;
    // Has to be in place before the window is built, as the captions are translated during
    // construction. It is taken out right after, so nothing later is translated by it; the
    // captions already set stay.
    QCoreApplication::installTranslator(&translator);
    buildIn(Language::Chinese);
    QCoreApplication::removeTranslator(&translator);

    const Controls &ui = window_->controls();
    // The whole text fits the 120 pixels of this button, so the shorter form is not used and no
    // tooltip is needed.
    QCOMPARE(ui.cmdStopOnce->text(), QString("Halt"));
    QCOMPARE(ui.cmdStopOnce->toolTip(), QString());
    QCOMPARE(ui.Command1->text(), QString("Unasked"));
    QCOMPARE(ui.Command1->toolTip(), QString("Unsolicited readings from the sensor"));
    // Neither form fits into 81 pixels. The shortest is shown even so, and the tooltip still
    // carries the whole text.
    QCOMPARE(ui.cmdREAD(4)->text(), QString(30, 'W'));
    QCOMPARE(ui.cmdREAD(4)->toolTip(), QString(40, 'W'));
    // A text the translator has no answer for stays as it is in the source, without a tooltip.
    QCOMPARE(ui.comDoOnce->text(), QString("单次"));
    QCOMPARE(ui.comDoOnce->toolTip(), QString());
}

void WindowLayoutTest::addressBoxesLeaveBothWordsVisible_data()
{
    languages();
}

// The old-address box lies over the blanks of "将地址       改为": both words stay in sight.
void WindowLayoutTest::addressBoxesLeaveBothWordsVisible()
{
    QFETCH(Language, language);
    buildIn(language);
    auto *label = window_->findChild<QLabel *>("Label2(7)");
    QVERIFY(label);
    const QLineEdit *oldAddress = window_->controls().txtSetID(0);
    const QLineEdit *newAddress = window_->controls().txtSetID(1);
    const QString text = label->text();
    // Two blanks or more mark the gap for the box. A single blank may stand inside either part in
    // a language that writes words apart.
    const QRegularExpressionMatch blanks = QRegularExpression(" {2,}").match(text);
    QVERIFY2(blanks.hasMatch(), qPrintable(text));
    const QFontMetricsF metrics(label->font());
    // The label and both boxes are children of Frame12, so their x values can be compared
    // directly. The text is not centred and begins at the label's left edge.
    const qreal left = label->x();
    const qreal firstEnd = left + metrics.horizontalAdvance(text.left(blanks.capturedStart()));
    const qreal secondStart = left + metrics.horizontalAdvance(text.left(blanks.capturedEnd()));
    const qreal secondEnd = left + metrics.horizontalAdvance(text);

    // The old-address box covers pixels 64 to 92 of the frame and the new-address box begins at
    // 152. The first word must therefore end by 64, and the second must begin at 92 or later and
    // end by 152.
    QVERIFY2(firstEnd <= oldAddress->x(), qPrintable(QString::number(firstEnd)));
    QVERIFY2(secondStart >= oldAddress->geometry().right(),
             qPrintable(QString::number(secondStart)));
    QVERIFY2(secondEnd <= newAddress->x(), qPrintable(QString::number(secondEnd)));
}

void WindowLayoutTest::lightsAtOneSpot()
{
    const Controls &ui = window_->controls();
    auto *picture = window_->findChild<QWidget *>("Picture2");
    const struct
    {
        QLabel *image;
        Light light;
        QRgb centre;
    } lights[] = {{ui.imgNotConnected, Light::Red, qRgb(0xFF, 0x00, 0x00)},
                  {ui.ImgYellow, Light::Yellow, qRgb(0xFA, 0xEE, 0x02)},
                  {ui.imgConnected, Light::Green, qRgb(0x28, 0xFA, 0x02)}};

    for (const auto &l : lights) {
        QCOMPARE(l.image->parentWidget(), picture);
        QCOMPARE(l.image->geometry(), QRect(24, 0, 16, 16));
        const QImage image = l.image->pixmap().toImage();
        QCOMPARE(image.size(), QSize(16, 16));
        // RGB_MASK drops the alpha byte on both sides, so the colour alone is compared.
        QCOMPARE(image.pixel(7, 9) & RGB_MASK, l.centre & RGB_MASK);
    }

    // Red in front once started; then whichever the handlers bring forward, and only that one
    // is seen at the spot.
    QCOMPARE(frontLight(ui), Light::Red);
    // The spot begins at (24, 0) and measures 16 x 16, so (32, 8) is its middle. childAt() answers
    // with the topmost widget there, which checks the real stacking beside what frontLight()
    // reports.
    QCOMPARE(picture->childAt(QPoint(32, 8)), ui.imgNotConnected);
    for (const auto &l : lights) {
        bringToFront(ui, l.light);
        QCOMPARE(frontLight(ui), l.light);
        QCOMPARE(picture->childAt(QPoint(32, 8)), l.image);
        // Bringing one light forward may change the stacking and nothing else: the other two are
        // neither moved nor hidden, just covered.
        for (const auto &other : lights) {
            QCOMPARE(other.image->geometry(), QRect(24, 0, 16, 16));
            QVERIFY(other.image->isVisibleTo(window_.get()));
        }
    }
}

// Before start-up neither list has an entry selected; the edit fields show their design texts.
void WindowLayoutTest::listsAtCreation()
{
    // buildWindow() on a plain widget gives the layout alone, without what MainWindow changes when
    // it starts.
    QWidget bare;
    Controls ui;
    buildWindow(&bare, ui);

    QStringList ports;
    for (int k = 1; k <= 16; ++k)
        ports << QString("COM%1").arg(k);
    QStringList entries;
    for (int k = 0; k < ui.Combo1->count(); ++k)
        entries << ui.Combo1->itemText(k);
    // The whole lists are compared, so a missing, extra or misplaced port fails as well.
    QCOMPARE(entries, ports);
    entries.clear();
    for (int k = 0; k < ui.Combo2->count(); ++k)
        entries << ui.Combo2->itemText(k);
    QCOMPARE(entries, QStringList({"4800", "9600", "14400", "19200"}));

    // The text comes from the edit field of the list and does not imply a selection: "COM4" is one
    // of the entries, yet the index is -1. That is why index and text are both checked.
    QCOMPARE(ui.Combo1->currentIndex(), -1);
    QCOMPARE(ui.Combo1->currentText(), QString("COM4"));
    QCOMPARE(ui.Combo2->currentIndex(), -1);
    QCOMPARE(ui.Combo2->currentText(), QString("19200"));
    QVERIFY(ui.Combo1->isEditable());
    QVERIFY(ui.Combo2->isEditable());
    QCOMPARE(ui.txtStationID->text(), QString("2"));
    QCOMPARE(frontLight(ui), Light::Red);
}

void WindowLayoutTest::startedState()
{
    MainWindow &w = *window_;
    // The design text "2" has been replaced during start-up.
    QCOMPARE(w.controls().txtStationID->text(), QString("1"));
    QCOMPARE(frontLight(w.controls()), Light::Red);
    QVERIFY(!w.controls().Timer2->isActive());
    // Being found from the window by name shows that the timer is a child of the window, and so is
    // deleted with it.
    QCOMPARE(w.findChild<QTimer *>("Timer2"), w.controls().Timer2);
    // The window was built with a null comm and still has one to answer with, under this name.
    QCOMPARE(w.comm().objectName(), QString("MSComm1"));
    QVERIFY(w.controls().PictureShow->isVisibleTo(&w));
    // Starting in a folder without comm.set brings up no message box.
    QCOMPARE(messages_->texts(), QStringList());

    const WindowState &s = w.state();
    // The casts give both sides of the comparison the same type, which QCOMPARE needs.
    QCOMPARE(int(s.CmdType), 0);
    QCOMPARE(int(s.RecvLen), 11);
    QCOMPARE(int(s.RecvCount), 0);
    QCOMPARE(int(s.ParamIndex), 0);
    QCOMPARE(s.CmdText, QString());
    QVERIFY(!s.CommReady);
}

// QTEST_MAIN creates the application object that widgets, fonts and pixmaps need. The moc file is
// included below because the test class is declared in a source file and not in a header.
QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"

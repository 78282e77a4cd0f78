/*
 * A dialog for handing material files out again. The constructor lays out the controls, then
 * FormCreate fills ListView1 from ListMaterials and keeps rows_ in step with the list items.
 * BitBtn1Click asks for confirmation and maps the selected items back to rows_ by index. It passes
 * them to ImportMaterials, then reports each file's failure and finally completion.
 */
#include "console/importfile.h"

#include <QHeaderView>

#include "platform/dialogs.h"

namespace vantrel::console {

using platform::DialogButtons;
using platform::DialogIcon;
using platform::DialogResult;

namespace {

constexpr const char* kCaption = "系统信息";

}  // namespace

TFimportfile::TFimportfile(app::AppContext& context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      context_(context) {
    setWindowTitle(QStringLiteral("导入操作题素材文件"));
    setModal(true);
    BuildControls();
    FormCreate();
}

void TFimportfile::BuildControls() {
    setFixedSize(480, 360);
    GroupBox1 = new QGroupBox(QStringLiteral("请选择文件"), this);
    GroupBox1->setGeometry(8, 4, 464, 300);
    ListView1 = new QTreeWidget(GroupBox1);
    ListView1->setGeometry(8, 20, 448, 272);
    ListView1->setColumnCount(4);
    // Columns 2 and 3 are hidden and hold each row's fiid and archive path beside the visible
    // number and name.
    ListView1->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("文件名"), QString(), QString()});
    ListView1->setColumnWidth(0, 60);
    ListView1->setColumnWidth(1, 320);
    ListView1->setColumnHidden(2, true);
    ListView1->setColumnHidden(3, true);
    ListView1->setRootIsDecorated(false);
    // ExtendedSelection lets several files be chosen with Ctrl or Shift.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAccessibleName(QStringLiteral("素材文件"));

    BitBtn1 = new QPushButton(QStringLiteral("导入"), this);
    BitBtn1->setGeometry(300, 318, 75, 28);
    BitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn2->setGeometry(390, 318, 75, 28);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TFimportfile::FormCreate() {
    ListView1->clear();
    // rows_ is cleared so that a refill never keeps rows whose indices no longer match the list
    // items.
    rows_.clear();
    try {
        // When ListMaterials throws, the assignment never happens, so rows_ stays empty and the
        // list shows nothing.
        rows_ = ListMaterials(context_);
    } catch (const std::exception& error) {
        context_.dialogs.Show(std::string("素材文件列表读取错误：\r\n") + error.what(), kCaption,
                              DialogIcon::Error, DialogButtons::Ok);
    }
    for (const MaterialRow& row : rows_) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, QString::fromStdString(row.caption));
        item->setText(1, QString::fromStdString(row.entryName));
        item->setText(2, QString::fromStdString(row.fileId));
        item->setText(3, QString::fromStdString(row.archivePath));
    }
}

void TFimportfile::BitBtn1Click() {
    if (context_.dialogs.Show("本操作将会覆盖考生文件夹中已有的同名文件！\r\n真的要进行导入素材操作吗？",
                              "系统提示", DialogIcon::Question, DialogButtons::YesNo) != DialogResult::Yes) {
        return;
    }
    std::vector<MaterialRow> chosen;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        if (ListView1->topLevelItem(i)->isSelected()) {
            // Item i was built from rows_[i], so the index maps back; this holds only while the
            // list is neither sorted nor edited.
            chosen.push_back(rows_[static_cast<std::size_t>(i)]);
        }
    }
    try {
        // Failures of single files are shown one at a time, and the completion message still
        // follows.
        for (const ImportFailure& failure : ImportMaterials(context_, chosen)) {
            context_.dialogs.Show(ImportFailureText(context_.session, failure), kCaption, DialogIcon::Error,
                                  DialogButtons::Ok);
        }
    } catch (const std::exception& error) {
        // A throw out of ImportMaterials itself gives this message and skips the completion
        // message.
        context_.dialogs.Show(std::string("导入素材文件失败！\r\n") + error.what(), kCaption,
                              DialogIcon::Error, DialogButtons::Ok);
        return;
    }
    context_.dialogs.Show("导入素材文件完成！", kCaption, DialogIcon::Information, DialogButtons::Ok);
}

void TFimportfile::BitBtn2Click() {
    // close() ends the exec() loop of the caller that opened the dialog.
    close();
}

}  // namespace vantrel::console

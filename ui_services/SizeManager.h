#pragma once

#include "store/Data.h"

#include <QList>
#include <QObject>
#include <QString>

class QHeaderView;
class QSplitter;
class QTreeWidget;
class ResizableWindow;

// Remembers, across runs, the main window's geometry, splitter pane sizes and
// tree column widths, as saved items of the graph. Widgets registered under
// one name share one record and are kept in step with each other.
class SizeManager : public QObject {
    Q_OBJECT
public:
    explicit SizeManager(QObject* ip_parent = nullptr);
    ~SizeManager() override;

    void RegisterResizableWindow(const QString& i_name, ResizableWindow* ip_window);
    void RegisterSplitter(const QString& i_name, QSplitter* ip_splitter, const QList<int>& i_defaultSizes);
    void RegisterTreeWidget(const QString& i_name, QTreeWidget* ip_tree);
    // Forgets every stored size; live bindings stay.
    void ClearSizeSettings();

private slots:
    void OnWindowMoved(int i_x, int i_y);
    void OnWindowResized(int i_width, int i_height);
    void OnSplitterMoved(int i_position, int i_index);
    void OnSplitterDestroyed(QObject* ip_object);
    void OnTreeColumnResizedMoved(int i_index, int i_newSize, int i_oldSize);
    void OnTreeDestroyed(QObject* ip_object);

private:
    void DeclareTypes();
    Item RecordOf(const char* i_bindingType, const char* i_recordType, QObject* ip_widget) const;
    void StoreWindowValues(const char* i_firstType, int i_first, const char* i_secondType, int i_second);
    Item PartRecord(const Item& i_record, const char* i_partType, const char* i_numberType, int i_number);
    static void ReplaceValue(const Item& i_owner, const char* i_type, int i_value);
    static int StoredColumnCount(QTreeWidget* ip_tree);

    bool m_copying = false;
};

extern SizeManager* sizeManager;

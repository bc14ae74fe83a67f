# A first build parses the heavy Qt and Chromium headers once for a group of libraries instead
# of once per source file (precompiled headers), and compiles each library's sources in a few
# batches (unity build). QINGHE_UNITY_BUILD=OFF goes back to one object per source file, should
# two files' local helpers ever share a name.
option(QINGHE_PRECOMPILED_HEADERS "Precompile the Qt headers the layer libraries share" ON)
option(QINGHE_UNITY_BUILD "Compile each layer library in batches of its sources" ON)

set(QINGHE_CORE_HEADERS <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QSet>
    <QString> <QStringList> <QVariant> <functional> <memory> <vector>)
set(QINGHE_WIDGET_HEADERS ${QINGHE_CORE_HEADERS} <QApplication> <QComboBox> <QDialog>
    <QLabel> <QLineEdit> <QPushButton> <QWidget>)
set(QINGHE_BROWSER_HEADERS ${QINGHE_WIDGET_HEADERS} <QWebEnginePage> <QWebEngineView>)

# qinghe_fast_build(<target> HEADERS <headers...> | REUSE <target> [SEPARATE <sources...>])
# REUSE takes the precompiled headers of a library with the same Qt modules. SEPARATE names
# sources compiled on their own: their file-local names would clash with a neighbour's.
function(qinghe_fast_build target)
    cmake_parse_arguments(ARG "" "REUSE" "HEADERS;SEPARATE" ${ARGN})
    if(QINGHE_PRECOMPILED_HEADERS)
        if(ARG_REUSE)
            target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE})
        else()
            target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
        endif()
    endif()
    if(QINGHE_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        if(ARG_SEPARATE)
            set_source_files_properties(${ARG_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endif()
endfunction()

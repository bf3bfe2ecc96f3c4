#pragma once

// The actions of the whiteboard window's form, in form order: object name, text, tool tip,
// key sequence, icon (normal[:disabled]) and initial state (D disabled, C checkable, K checked,
// A application-wide shortcut). Expanded by the form record and its set-up. The texts and tips
// are marked for lupdate in the form's translation context.

#define WB_FORM_ACTIONS(X) \
    X(actionRemoveShape, QT_TRANSLATE_NOOP("WhiteBoardWindow", "D&elete"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Delete"), "", "", "D") \
    X(actionSave, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Save Workbook"), "", "", "filesavedisk.png", "") \
    X(actionClose, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Close Workbook"), "", "", "", "") \
    X(actionNew, QT_TRANSLATE_NOOP("WhiteBoardWindow", "N&ew Slide"), "", "", "filenew.png", "") \
    X(actionSnapToGrid, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Snap to Grid"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Snap to grid"), "", "snap-to-grid.png", "C") \
    X(actionFlipShape45, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rotate &45° Clockwise"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rotate 45° degrees"), "", "rotate-right-45.png", "D") \
    X(actionFlipShape315, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rotate 4&5° Counter-Clockwise"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rotate 45° Counter-Clockwise"), "", "rotate-left-45.png", "D") \
    X(actionSet_Canvas_Size, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Canvas Size..."), "", "Ctrl+Shift+R", "", "") \
    X(actionMirrorShapeHorizontally, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Flip &Horizontal"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Mirror shape horizontally"), "", "mirror-horizontal.png", "D") \
    X(actionMirrorShapeVertically, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Flip &Vertical"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Mirror shape vertically"), "", "mirror-vertical.png", "D") \
    X(actionZOrderBringToFront, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Move to &Front"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Bring shape to the front in Z-Order"), "", "bring-to-front.png", "") \
    X(actionZOrderSendToBack, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Move to &Back"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Send shape to back in Z-Order"), "", "send-to-back.png", "") \
    X(actionZoomOut, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Zoom &Out"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Zoom Out"), "", "zoom-out.png", "") \
    X(actionZoomIn, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Zoom &In"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Zoom In"), "", "zoom-in.png", "") \
    X(actionScaleOneToOne, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Zoom to &Actual Size"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Scale 1:1"), "", "scale-one-to-one.png", "") \
    X(actionBackgroundClear, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Cle&ar background"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Clear background"), "", "", "") \
    X(actionUndo, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Undo"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Undo"), "", "undo.png", "") \
    X(actionRedo, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Redo"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Redo"), "", "redo.png", "") \
    X(actionOpen, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Open Workbook..."), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Open Workbook"), "", "fileopen.png", "") \
    X(actionSaveAs, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Save Workbook &As..."), "", "", "", "") \
    X(actionCut, QT_TRANSLATE_NOOP("WhiteBoardWindow", "C&ut"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Cut"), "", "cut.png", "") \
    X(actionCopy, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Copy"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Copy"), "", "copy-wb.png", "") \
    X(actionPaste, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Paste"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Paste"), "", "paste.png", "") \
    X(actionPasteIntoNew, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Paste into &new slide"), "", "Ctrl+Shift+V", "", "") \
    X(actionSelectAll, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Select All"), "", "", "", "") \
    X(actionDeselectAll, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Deselect All"), "", "Ctrl+D", "", "") \
    X(actionFitToWindow, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Fit To Window"), "", "", "", "") \
    X(actionShow_Grid, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Show &Grid"), "", "", "showgrid.png", "C") \
    X(actionResize, QT_TRANSLATE_NOOP("WhiteBoardWindow", "R&esize..."), "", "", "", "D") \
    X(actionReset, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Reset..."), "", "", "", "") \
    X(actionRotate90, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rotate &90° Clockwise"), "", "", "rotate-right-90.png", "") \
    X(actionRotate270, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rotate 9&0° Counter-Clockwise"), \
      "", "", "rotate-left-90.png", "") \
    X(actionRotate180, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rotate &180° Clockwise"), "", "", "", "") \
    X(actionRotateCustom, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rotate C&ustom..."), "", "", "rotate.png", "") \
    X(actionHelpTopics, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Help &Topics"), "", "", "", "D") \
    X(actionTutorials, QT_TRANSLATE_NOOP("WhiteBoardWindow", "T&utorials"), "", "", "", "D") \
    X(actionLocateToolbars, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Rel&ocate Toolbars"), "", "", "", "") \
    X(actionAbout, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&About..."), "", "", "", "D") \
    X(actionFitToWidth, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Fit to &Width"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Fit to Width"), "", "", "") \
    X(actionFitToHeight, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Fit to &Height"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Fit to Height"), "", "", "") \
    X(actionShow_History_Panel, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Show &History"), "", "Ctrl+H", "", "CK") \
    X(actionSetPolygonClosed, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Cl&ose Polygon"), "", "", "", "C") \
    X(actionShow_Bookmarks, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Show &Bookmarks"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Show Bookmarks"), "Ctrl+B", "", "CK") \
    X(actionRestoreImageToOriginalSize, QT_TRANSLATE_NOOP("WhiteBoardWindow", "RestoreImageToOriginalSize"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Restore To Original Size"), "", "actual-size.png", "") \
    X(actionNewWorkbook, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&New Workbook"), "", "", "", "") \
    X(actionListen, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Listen for clients"), "", "", "", "") \
    X(actionConnect_to_server, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Connect to server"), "", "", "", "") \
    X(actionBackgroundFromFile, QT_TRANSLATE_NOOP("WhiteBoardWindow", "From &File..."), "", "", "", "") \
    X(actionBackgroundFromClipboard, QT_TRANSLATE_NOOP("WhiteBoardWindow", "From &Clipboard"), "", "", "", "") \
    X(actionBackgroundNotScaled, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Not Scaled"), "", "", "", "") \
    X(actionBackgroundScaled, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Scaled"), "", "", "", "") \
    X(actionBackgroundStretched, QT_TRANSLATE_NOOP("WhiteBoardWindow", "S&tretched"), "", "", "", "") \
    X(actionBackgroundCentered, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Cente&red"), "", "", "", "") \
    X(actionBackgroundTiled, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Tiled"), "", "", "", "") \
    X(actionDuplicateSlide, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Du&plicate Slide"), "", "", "", "") \
    X(actionDelete_Empty_Slides, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Dele&te Empty Slides"), "", "", "", "") \
    X(actionHide_Connect_Menu, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Hide Connect Menu"), "", "", "", "") \
    X(actionZOrderBringForward, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Bring Forward"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Bring shape forward in the Z-Order"), "", "bring-forward.png", "") \
    X(actionZOrderSendBackward, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Send Backward"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Send shape backward in the Z-Order"), "", "send-backward.png", "") \
    X(actionRemoveAll, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Cle&ar Slide"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Clear Slide"), "", "garbage.png", "") \
    X(actionResume_Session, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Start Sharing Whiteboard"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Resume Session"), "", "play.png", "D") \
    X(actionPointerButton, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Pointer"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Pointer"), "", "hand_point4.png:hand_point4_disabled.png", "DC") \
    X(actionSwapColors, QT_TRANSLATE_NOOP("WhiteBoardWindow", "swapColors"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Swap Colors"), "X", "switchArrow.png", "A") \
    X(actionDefaultColors, QT_TRANSLATE_NOOP("WhiteBoardWindow", "defaultColors"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Reset to Default Colors"), "D, Ctrl+Shift+S", "balckandwhite.png", "A") \
    X(actionPromoteToPresenter, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Promote to Presenter"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Promote to Presenter"), "", "", "") \
    X(actionStop_Presenting, QT_TRANSLATE_NOOP("WhiteBoardWindow", "S&top Sharing Whiteboard"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Stop Sharing Whiteboard"), "", "stop-wb.png:stop_disabled.png", "D") \
    X(actionMake_Me_Moderator, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Make Me Moderator"), "", "", "", "") \
    X(actionMake_Me_Presenter, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Make Me Presenter"), "", "", "", "") \
    X(actionLose_connection, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Lose connection"), "", "", "", "") \
    X(actionTake_Presentation_2, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Take Presentation"), "", "", "", "") \
    X(actionPause_Presentation_debug, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Pause Presentation (debug)"), \
      "", "", "", "") \
    X(actionSave_Slide_as_Image, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Save Slide As &Image"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Save Slide As Image"), "", "", "") \
    X(actionNew_Bpmn_Slide, QT_TRANSLATE_NOOP("WhiteBoardWindow", "New BPMN Slide"), "", "", "", "") \
    X(actionPrint_Slide, QT_TRANSLATE_NOOP("WhiteBoardWindow", "&Print Workbook..."), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Print Workbook"), "", "", "") \
    X(actionAdd_Unknown_Command, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Add Unknown Command"), "", "", "", "") \
    X(actionAllow_Student_Pointers, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Allow Student Pointers"), \
      QT_TRANSLATE_NOOP("WhiteBoardWindow", "Allow Students to use pointers"), "", "", "C") \
    X(actionPointersDialog, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Pointers"), "", "", "", "") \
    X(actionAdd_Movie_Shape, QT_TRANSLATE_NOOP("WhiteBoardWindow", "Add Movie Shape"), "", "", "", "")

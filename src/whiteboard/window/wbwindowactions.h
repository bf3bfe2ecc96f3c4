#pragma once

// The actions of the whiteboard window's form, in form order: object name, text, tool tip,
// key sequence, icon (normal[:disabled]) and initial state (D disabled, C checkable, K checked,
// A application-wide shortcut). Expanded by the form record and its set-up.

#define WB_FORM_ACTIONS(X) \
    X(actionRemoveShape, "D&elete", "Delete", "", "", "D") \
    X(actionSave, "&Save Workbook", "", "", "filesavedisk.png", "") \
    X(actionClose, "&Close Workbook", "", "", "", "") \
    X(actionNew, "N&ew Slide", "", "", "filenew.png", "") \
    X(actionSnapToGrid, "&Snap to Grid", "Snap to grid", "", "snap-to-grid.png", "C") \
    X(actionFlipShape45, "Rotate &45° Clockwise", "Rotate 45° degrees", "", "rotate-right-45.png", "D") \
    X(actionFlipShape315, "Rotate 4&5° Counter-Clockwise", "Rotate 45° Counter-Clockwise", "", "rotate-left-45.png", "D") \
    X(actionSet_Canvas_Size, "&Canvas Size...", "", "Ctrl+Shift+R", "", "") \
    X(actionMirrorShapeHorizontally, "Flip &Horizontal", "Mirror shape horizontally", "", "mirror-horizontal.png", "D") \
    X(actionMirrorShapeVertically, "Flip &Vertical", "Mirror shape vertically", "", "mirror-vertical.png", "D") \
    X(actionZOrderBringToFront, "Move to &Front", "Bring shape to the front in Z-Order", "", "bring-to-front.png", "") \
    X(actionZOrderSendToBack, "Move to &Back", "Send shape to back in Z-Order", "", "send-to-back.png", "") \
    X(actionZoomOut, "Zoom &Out", "Zoom Out", "", "zoom-out.png", "") \
    X(actionZoomIn, "Zoom &In", "Zoom In", "", "zoom-in.png", "") \
    X(actionScaleOneToOne, "Zoom to &Actual Size", "Scale 1:1", "", "scale-one-to-one.png", "") \
    X(actionBackgroundClear, "Cle&ar background", "Clear background", "", "", "") \
    X(actionUndo, "&Undo", "Undo", "", "undo.png", "") \
    X(actionRedo, "&Redo", "Redo", "", "redo.png", "") \
    X(actionOpen, "&Open Workbook...", "Open Workbook", "", "fileopen.png", "") \
    X(actionSaveAs, "Save Workbook &As...", "", "", "", "") \
    X(actionCut, "C&ut", "Cut", "", "cut.png", "") \
    X(actionCopy, "&Copy", "Copy", "", "copy-wb.png", "") \
    X(actionPaste, "&Paste", "Paste", "", "paste.png", "") \
    X(actionPasteIntoNew, "Paste into &new slide", "", "Ctrl+Shift+V", "", "") \
    X(actionSelectAll, "&Select All", "", "", "", "") \
    X(actionDeselectAll, "&Deselect All", "", "Ctrl+D", "", "") \
    X(actionFitToWindow, "&Fit To Window", "", "", "", "") \
    X(actionShow_Grid, "Show &Grid", "", "", "showgrid.png", "C") \
    X(actionResize, "R&esize...", "", "", "", "D") \
    X(actionReset, "&Reset...", "", "", "", "") \
    X(actionRotate90, "Rotate &90° Clockwise", "", "", "rotate-right-90.png", "") \
    X(actionRotate270, "Rotate 9&0° Counter-Clockwise", "", "", "rotate-left-90.png", "") \
    X(actionRotate180, "Rotate &180° Clockwise", "", "", "", "") \
    X(actionRotateCustom, "Rotate C&ustom...", "", "", "rotate.png", "") \
    X(actionHelpTopics, "Help &Topics", "", "", "", "D") \
    X(actionTutorials, "T&utorials", "", "", "", "D") \
    X(actionLocateToolbars, "Rel&ocate Toolbars", "", "", "", "") \
    X(actionAbout, "&About...", "", "", "", "D") \
    X(actionFitToWidth, "Fit to &Width", "Fit to Width", "", "", "") \
    X(actionFitToHeight, "Fit to &Height", "Fit to Height", "", "", "") \
    X(actionShow_History_Panel, "Show &History", "", "Ctrl+H", "", "CK") \
    X(actionSetPolygonClosed, "Cl&ose Polygon", "", "", "", "C") \
    X(actionShow_Bookmarks, "Show &Bookmarks", "Show Bookmarks", "Ctrl+B", "", "CK") \
    X(actionRestoreImageToOriginalSize, "RestoreImageToOriginalSize", "Restore To Original Size", "", "actual-size.png", "") \
    X(actionNewWorkbook, "&New Workbook", "", "", "", "") \
    X(actionListen, "Listen for clients", "", "", "", "") \
    X(actionConnect_to_server, "Connect to server", "", "", "", "") \
    X(actionBackgroundFromFile, "From &File...", "", "", "", "") \
    X(actionBackgroundFromClipboard, "From &Clipboard", "", "", "", "") \
    X(actionBackgroundNotScaled, "&Not Scaled", "", "", "", "") \
    X(actionBackgroundScaled, "&Scaled", "", "", "", "") \
    X(actionBackgroundStretched, "S&tretched", "", "", "", "") \
    X(actionBackgroundCentered, "Cente&red", "", "", "", "") \
    X(actionBackgroundTiled, "&Tiled", "", "", "", "") \
    X(actionDuplicateSlide, "Du&plicate Slide", "", "", "", "") \
    X(actionDelete_Empty_Slides, "Dele&te Empty Slides", "", "", "", "") \
    X(actionHide_Connect_Menu, "Hide Connect Menu", "", "", "", "") \
    X(actionZOrderBringForward, "&Bring Forward", "Bring shape forward in the Z-Order", "", "bring-forward.png", "") \
    X(actionZOrderSendBackward, "&Send Backward", "Send shape backward in the Z-Order", "", "send-backward.png", "") \
    X(actionRemoveAll, "Cle&ar Slide", "Clear Slide", "", "garbage.png", "") \
    X(actionResume_Session, "&Start Sharing Whiteboard", "Resume Session", "", "play.png", "D") \
    X(actionPointerButton, "&Pointer", "Pointer", "", "hand_point4.png:hand_point4_disabled.png", "DC") \
    X(actionSwapColors, "swapColors", "Swap Colors", "X", "switchArrow.png", "A") \
    X(actionDefaultColors, "defaultColors", "Reset to Default Colors", "D, Ctrl+Shift+S", "balckandwhite.png", "A") \
    X(actionPromoteToPresenter, "Promote to Presenter", "Promote to Presenter", "", "", "") \
    X(actionStop_Presenting, "S&top Sharing Whiteboard", "Stop Sharing Whiteboard", "", "stop-wb.png:stop_disabled.png", "D") \
    X(actionMake_Me_Moderator, "Make Me Moderator", "", "", "", "") \
    X(actionMake_Me_Presenter, "Make Me Presenter", "", "", "", "") \
    X(actionLose_connection, "Lose connection", "", "", "", "") \
    X(actionTake_Presentation_2, "Take Presentation", "", "", "", "") \
    X(actionPause_Presentation_debug, "Pause Presentation (debug)", "", "", "", "") \
    X(actionSave_Slide_as_Image, "Save Slide As &Image", "Save Slide As Image", "", "", "") \
    X(actionNew_Bpmn_Slide, "New BPMN Slide", "", "", "", "") \
    X(actionPrint_Slide, "&Print Workbook...", "Print Workbook", "", "", "") \
    X(actionAdd_Unknown_Command, "Add Unknown Command", "", "", "", "") \
    X(actionAllow_Student_Pointers, "Allow Student Pointers", "Allow Students to use pointers", "", "", "C") \
    X(actionPointersDialog, "Pointers", "", "", "", "") \
    X(actionAdd_Movie_Shape, "Add Movie Shape", "", "", "", "")

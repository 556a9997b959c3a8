// Qt's own texts in Croatian: the standard dialogs' labels and buttons, the
// message boxes' buttons and the edit fields' context menus, from the
// catalogue "qtbase_hr" that the Qt translations package installs.
#pragma once

// Installs the catalogue in the running application and makes Croatian the
// default locale (numbers and dates in the dialogs). False when the
// catalogue is not installed: Qt's texts then stay English.
bool LoadCroatianCatalogue();

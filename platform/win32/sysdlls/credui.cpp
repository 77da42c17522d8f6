// credui.dll: no credential dialogs on this system, so no entry points.

#pragma once

class TdmRep;
struct TRepDocument;

// Shows a document in the print preview (print, zoom, page setup, page
// navigation) with an extra "save as PDF" action.
void ShowDocumentPreview(const TRepDocument& doc);

// Makes the service show its documents in the preview window.
void InstallDocumentPreview(TdmRep& rep);

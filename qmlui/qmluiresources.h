#pragma once

// Makes the dialog documents, their pictures and the image module document available under
// "qrc:/". Safe to call any number of times.
void initQmlUiResources();

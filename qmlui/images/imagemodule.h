#pragma once

class QQmlEngine;

// Registers "ImagesBackend" in "QtHeron.Images.private" 1.0 and the singleton "QtImages" in
// "QtHeron.Images" 1.0. Called once at start-up, before the first document loads.
void registerImageModule();

// Adds the "pixbox" provider to engine unless it already has one; the engine owns it.
void registerImageProvider(QQmlEngine* engine);

<?xml version="1.0" encoding="UTF-8"?>

<Preset name="Bell Keys" preset_name="Bell Keys" tags="keys" comments="Bright bell tones that ring out."
        pack="Factory" group="" shared="0" product_name="Morvel" product_version="9.37">
  <asset/>
  <Morvel numOfMods="3" numOfMetaMods="0" numOfMidiMods="6" poly="1" loaded_preset="Bell Keys">
    <intPlugEnabled UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="1.0">
      <Automator/>
    </intPlugEnabled>
    <Volume UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="6.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
            QIndex="0" pitch_QIndex="1" value="5.01824951171875">
      <Automator/>
    </Volume>
    <VoiceGain UnQ_Prop_CurrentRange_min="-120.0" UnQ_Prop_CurrentRange_max="0.0"
               UnQ_Prop_MaxRange_min="-120.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
               QIndex="0" pitch_QIndex="1" value="-80.0">
      <Automator/>
    </VoiceGain>
    <Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
         UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
         units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </Pan>
    <Attack UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
            UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="6000.0"
            units="ms" QIndex="0" pitch_QIndex="1" value="0.999999463558197">
      <Automator/>
    </Attack>
    <Decay UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
           UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="6000.0" units="ms"
           QIndex="0" pitch_QIndex="1" value="2000.0">
      <Automator/>
    </Decay>
    <Sustain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
             UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
             QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </Sustain>
    <Release UnQ_Prop_CurrentRange_min="5.0" UnQ_Prop_CurrentRange_max="5000.0"
             UnQ_Prop_MaxRange_min="5.0" UnQ_Prop_MaxRange_max="5000.0" units="ms"
             QIndex="0" pitch_QIndex="1" value="1499.999877929688">
      <Automator/>
    </Release>
    <AttackSlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                 units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </AttackSlope>
    <DecaySlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </DecaySlope>
    <ReleaseSlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                  UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                  units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </ReleaseSlope>
    <FilterMix UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="100.0">
      <Automator/>
    </FilterMix>
    <FilterFreq UnQ_Prop_CurrentRange_min="20.0" UnQ_Prop_CurrentRange_max="20000.0"
                UnQ_Prop_MaxRange_min="20.0" UnQ_Prop_MaxRange_max="20000.0"
                units="Hz" QIndex="0" pitch_QIndex="1" value="8000.1015625">
      <Automator/>
    </FilterFreq>
    <FilterRes UnQ_Prop_CurrentRange_min="0.001000000047497451" UnQ_Prop_CurrentRange_max="24.0"
               UnQ_Prop_MaxRange_min="0.001000000047497451" UnQ_Prop_MaxRange_max="24.0"
               units="" QIndex="0" pitch_QIndex="1" value="1.000000238418579">
      <Automator/>
    </FilterRes>
    <FilterDrive UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="10.0"
                 UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="10.0"
                 units="" QIndex="0" pitch_QIndex="1" value="0.9999999403953552">
      <Automator/>
    </FilterDrive>
    <FilterSlope UnQ_Prop_CurrentRange_min="12.0" UnQ_Prop_CurrentRange_max="96.0"
                 UnQ_Prop_MaxRange_min="12.0" UnQ_Prop_MaxRange_max="96.0" units="dB/Oct"
                 QIndex="0" pitch_QIndex="1" value="24.0">
      <Automator/>
    </FilterSlope>
    <FilterLFOFreq UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="10.0"
                   UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="10.0"
                   units="Hz" QIndex="0" pitch_QIndex="1" value="0.9999999403953552">
      <Automator/>
    </FilterLFOFreq>
    <FilterLFOAmp UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                  QIndex="0" pitch_QIndex="1" value="50.0">
      <Automator/>
    </FilterLFOAmp>
    <FilterLFOWarp UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                   units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </FilterLFOWarp>
    <FilterLFOPhase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
                    UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
                    units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </FilterLFOPhase>
    <FilterEnvAttack UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
                     UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="6000.0"
                     units="ms" QIndex="0" pitch_QIndex="1" value="50.00003433227539">
      <Automator/>
    </FilterEnvAttack>
    <FilterEnvDecay UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
                    UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="6000.0" units="ms"
                    QIndex="0" pitch_QIndex="1" value="50.0000114440918">
      <Automator/>
    </FilterEnvDecay>
    <FilterEnvSustain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                      UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                      QIndex="0" pitch_QIndex="1" value="50.0">
      <Automator/>
    </FilterEnvSustain>
    <FilterEnvRelease UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
                      UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="6000.0" units="ms"
                      QIndex="0" pitch_QIndex="1" value="300.0">
      <Automator/>
    </FilterEnvRelease>
    <FilterEnvStr UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.5">
      <Automator/>
    </FilterEnvStr>
    <FilterAttackSlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                       UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                       units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </FilterAttackSlope>
    <FilterDecaySlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                      UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                      units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </FilterDecaySlope>
    <FilterReleaseSlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                        UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                        units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </FilterReleaseSlope>
    <DetuneEnv UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
               units="cents" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </DetuneEnv>
    <DetuneDecay UnQ_Prop_CurrentRange_min="5.0" UnQ_Prop_CurrentRange_max="500.0"
                 UnQ_Prop_MaxRange_min="5.0" UnQ_Prop_MaxRange_max="500.0" units="ms"
                 QIndex="0" pitch_QIndex="1" value="5.0">
      <Automator/>
    </DetuneDecay>
    <V1Volume UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="0.0"
              UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
              QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Volume>
    <V2Volume UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="0.0"
              UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
              QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V2Volume>
    <V3Volume UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="0.0"
              UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
              QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Volume>
    <V1Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
           UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
           units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Pan>
    <V2Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
           UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
           units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V2Pan>
    <V3Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
           UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
           units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Pan>
    <V1Octave UnQ_Prop_CurrentRange_min="-4.0" UnQ_Prop_CurrentRange_max="4.0"
              UnQ_Prop_MaxRange_min="-4.0" UnQ_Prop_MaxRange_max="4.0" units=""
              QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Octave>
    <V2Octave UnQ_Prop_CurrentRange_min="-4.0" UnQ_Prop_CurrentRange_max="4.0"
              UnQ_Prop_MaxRange_min="-4.0" UnQ_Prop_MaxRange_max="4.0" units=""
              QIndex="0" pitch_QIndex="1" value="2.0">
      <Automator/>
    </V2Octave>
    <V3Octave UnQ_Prop_CurrentRange_min="-4.0" UnQ_Prop_CurrentRange_max="4.0"
              UnQ_Prop_MaxRange_min="-4.0" UnQ_Prop_MaxRange_max="4.0" units=""
              QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Octave>
    <V1Semi UnQ_Prop_CurrentRange_min="-12.0" UnQ_Prop_CurrentRange_max="12.0"
            UnQ_Prop_MaxRange_min="-12.0" UnQ_Prop_MaxRange_max="12.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Semi>
    <V2Semi UnQ_Prop_CurrentRange_min="-12.0" UnQ_Prop_CurrentRange_max="12.0"
            UnQ_Prop_MaxRange_min="-12.0" UnQ_Prop_MaxRange_max="12.0" units=""
            QIndex="0" pitch_QIndex="1" value="7.0">
      <Automator/>
    </V2Semi>
    <V3Semi UnQ_Prop_CurrentRange_min="-12.0" UnQ_Prop_CurrentRange_max="12.0"
            UnQ_Prop_MaxRange_min="-12.0" UnQ_Prop_MaxRange_max="12.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Semi>
    <V1Fine UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
            units="" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Fine>
    <V2Fine UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
            units="" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V2Fine>
    <V3Fine UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
            units="" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Fine>
    <V1Tone UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="24.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="24.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Tone>
    <V2Tone UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="24.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="24.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V2Tone>
    <V3Tone UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="24.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="24.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Tone>
    <V1Skew UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
            units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Skew>
    <V2Skew UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
            units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V2Skew>
    <V3Skew UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
            units="%" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Skew>
    <V1Phase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
             UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
             units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Phase>
    <V2Phase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
             UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
             units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V2Phase>
    <V3Phase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
             UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
             units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Phase>
    <V1Overtones UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V1Overtones>
    <V2Overtones UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V2Overtones>
    <V3Overtones UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </V3Overtones>
    <UnisonStack UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="9.0"
                 UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="9.0" units=""
                 QIndex="0" pitch_QIndex="1" value="1.0">
      <Automator/>
    </UnisonStack>
    <UnisonDetune UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="cents"
                  QIndex="0" pitch_QIndex="1" value="9.999999046325684">
      <Automator/>
    </UnisonDetune>
    <UnisonSpread UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                  QIndex="0" pitch_QIndex="1" value="100.0">
      <Automator/>
    </UnisonSpread>
    <UnisonGravity UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units=""
                   QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </UnisonGravity>
    <UnisonFocus UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="85.0">
      <Automator/>
    </UnisonFocus>
    <UnisonDrift UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="9.999999046325684">
      <Automator/>
    </UnisonDrift>
    <UnisonClarity UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                   QIndex="0" pitch_QIndex="1" value="50.0">
      <Automator/>
    </UnisonClarity>
    <synthFX00 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="100.0">
      <Automator/>
    </synthFX00>
    <synthFX01 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="200.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="200.0" units="ms"
               QIndex="0" pitch_QIndex="1" value="50.0">
      <Automator/>
    </synthFX01>
    <synthFX02 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="50.0">
      <Automator/>
    </synthFX02>
    <synthFX03 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="50.0">
      <Automator/>
    </synthFX03>
    <synthFX10 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX10>
    <synthFX11 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX11>
    <synthFX12 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX12>
    <synthFX13 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX13>
    <synthFX20 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX20>
    <synthFX21 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX21>
    <synthFX22 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX22>
    <synthFX23 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX23>
    <synthFX30 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX30>
    <synthFX31 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX31>
    <synthFX32 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX32>
    <synthFX33 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX33>
    <PitchBend UnQ_Prop_CurrentRange_min="-1.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="-1.0" UnQ_Prop_MaxRange_max="1.0" units=""
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </PitchBend>
    <ModWheel UnQ_Prop_CurrentRange_min="20.0" UnQ_Prop_CurrentRange_max="20000.0"
              UnQ_Prop_MaxRange_min="20.0" UnQ_Prop_MaxRange_max="20000.0"
              units="Hz" QIndex="0" pitch_QIndex="1" value="8000.1015625">
      <Automator/>
    </ModWheel>
    <PitchBendAmount UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="24.0"
                     UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="24.0" units=""
                     QIndex="0" pitch_QIndex="1" value="1.99999988079071">
      <Automator/>
    </PitchBendAmount>
    <PortamentoSpeed UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="500.0"
                     UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="500.0" units=""
                     QIndex="0" pitch_QIndex="1" value="500.0">
      <Automator/>
    </PortamentoSpeed>
    <inNode>
      <Volume UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
              UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
              QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Volume>
      <Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
           UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
           units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Pan>
      <Mute UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Mute>
      <Solo UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Solo>
    </inNode>
    <outNode>
      <Volume UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="6.0"
              UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
              QIndex="0" pitch_QIndex="1" value="5.01824951171875">
        <Automator/>
      </Volume>
      <Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
           UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
           units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Pan>
      <Mute UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Mute>
      <Solo UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Solo>
    </outNode>
    <mod0 modType="1" waveType="0" volume="0.5" pan="0.5" skew="0.0" blepOvertoneDepth="50.0"
          phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0">
      <Freq UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="10.0"
            UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="10.0"
            units="Hz" QIndex="0" pitch_QIndex="1" value="0.9999999403953552">
        <Automator/>
      </Freq>
      <Amp UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
           UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
           QIndex="0" pitch_QIndex="1" value="50.0">
        <Automator/>
      </Amp>
      <Skew UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
            units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Skew>
      <Phase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
             UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
             units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Phase>
      <Offset UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
              UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
              QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Offset>
      <Range UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
             UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
             QIndex="0" pitch_QIndex="1" value="1.0">
        <Automator/>
      </Range>
      <Sync UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Sync>
      <modLinks>
        <link paramIndex="11" scalar="0.5"/>
      </modLinks>
    </mod0>
    <mod1 modType="3" triggerLevel="0.5">
      <Attack UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
              UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="6000.0"
              units="ms" QIndex="0" pitch_QIndex="1" value="0.999999463558197">
        <Automator/>
      </Attack>
      <Decay UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
             UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="6000.0" units="ms"
             QIndex="0" pitch_QIndex="1" value="2000.0">
        <Automator/>
      </Decay>
      <Sustain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Sustain>
      <Release UnQ_Prop_CurrentRange_min="5.0" UnQ_Prop_CurrentRange_max="5000.0"
               UnQ_Prop_MaxRange_min="5.0" UnQ_Prop_MaxRange_max="5000.0" units="ms"
               QIndex="0" pitch_QIndex="1" value="1499.999877929688">
        <Automator/>
      </Release>
      <AttackSlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                   units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </AttackSlope>
      <DecaySlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                  UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                  units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </DecaySlope>
      <ReleaseSlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                    UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                    units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </ReleaseSlope>
      <Range UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
             UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
             QIndex="0" pitch_QIndex="1" value="1.0">
        <Automator/>
      </Range>
      <Sync UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Sync>
      <modLinks>
        <link paramIndex="1" scalar="1.0"/>
      </modLinks>
    </mod1>
    <mod2 modType="3" triggerLevel="0.5">
      <Attack UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
              UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="6000.0"
              units="ms" QIndex="0" pitch_QIndex="1" value="50.00003433227539">
        <Automator/>
      </Attack>
      <Decay UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
             UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="6000.0" units="ms"
             QIndex="0" pitch_QIndex="1" value="50.0000114440918">
        <Automator/>
      </Decay>
      <Sustain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="50.0">
        <Automator/>
      </Sustain>
      <Release UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="6000.0"
               UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="6000.0" units="ms"
               QIndex="0" pitch_QIndex="1" value="300.0">
        <Automator/>
      </Release>
      <AttackSlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                   units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </AttackSlope>
      <DecaySlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                  UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                  units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </DecaySlope>
      <ReleaseSlope UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                    UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                    units="%" QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </ReleaseSlope>
      <Range UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
             UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
             QIndex="0" pitch_QIndex="1" value="1.0">
        <Automator/>
      </Range>
      <Sync UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
            QIndex="0" pitch_QIndex="1" value="0.0">
        <Automator/>
      </Sync>
      <modLinks>
        <link paramIndex="11" scalar="1.0"/>
      </modLinks>
    </mod2>
    <midiMod0 modType="7" midiType="0">
      <curve numPts="2" windowLength="1.0">
        <pt0 active="0" x="0.0" y="0.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
        <pt1 active="0" x="1.0" y="1.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
      </curve>
    </midiMod0>
    <midiMod1 modType="7" midiType="1">
      <curve numPts="2" windowLength="1.0">
        <pt0 active="0" x="0.0" y="0.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
        <pt1 active="0" x="1.0" y="1.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
      </curve>
    </midiMod1>
    <midiMod2 modType="7" midiType="2">
      <curve numPts="2" windowLength="1.0">
        <pt0 active="0" x="0.0" y="0.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
        <pt1 active="0" x="1.0" y="1.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
      </curve>
    </midiMod2>
    <midiMod3 modType="7" midiType="3">
      <curve numPts="2" windowLength="1.0">
        <pt0 active="0" x="0.0" y="0.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
        <pt1 active="0" x="1.0" y="1.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
      </curve>
    </midiMod3>
    <midiMod4 modType="7" midiType="4">
      <curve numPts="2" windowLength="1.0">
        <pt0 active="0" x="0.0" y="0.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
        <pt1 active="0" x="1.0" y="1.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
      </curve>
    </midiMod4>
    <midiMod5 modType="7" midiType="5">
      <curve numPts="2" windowLength="1.0">
        <pt0 active="0" x="0.0" y="0.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
        <pt1 active="0" x="1.0" y="1.0" curve_x="0.5" curve_y="0.5" curveType="1"/>
      </curve>
    </midiMod5>
    <effectsChain numOfEffects="4">
      <effect0 pluginName="custom-Reverb-91b3d5f2-a">
        <enabled UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                 QIndex="0" pitch_QIndex="1" value="1.0">
          <Automator/>
        </enabled>
        <Mix UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
             UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
             QIndex="0" pitch_QIndex="1" value="100.0">
          <Automator/>
        </Mix>
        <Live UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
              UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
              QIndex="0" pitch_QIndex="1" value="0.0">
          <Automator/>
        </Live>
        <Reverb numOfMods="1" numOfMetaMods="0" numOfMidiMods="0">
          <intPlugEnabled UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                          UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                          QIndex="0" pitch_QIndex="1" value="1.0">
            <Automator/>
          </intPlugEnabled>
          <Mix UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="100.0">
            <Automator/>
          </Mix>
          <PreDelay UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="200.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="200.0" units="ms"
                    QIndex="0" pitch_QIndex="1" value="50.0">
            <Automator/>
          </PreDelay>
          <Size UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                QIndex="0" pitch_QIndex="1" value="50.0">
            <Automator/>
          </Size>
          <Damping UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                   QIndex="0" pitch_QIndex="1" value="50.0">
            <Automator/>
          </Damping>
          <Width UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="50.0">
            <Automator/>
          </Width>
          <Freeze UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Freeze>
          <FilterintPlugEnabled UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                                UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                                QIndex="0" pitch_QIndex="1" value="1.0">
            <Automator/>
          </FilterintPlugEnabled>
          <FilterMix UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                     UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                     QIndex="0" pitch_QIndex="1" value="100.0">
            <Automator/>
          </FilterMix>
          <FilterFreq UnQ_Prop_CurrentRange_min="20.0" UnQ_Prop_CurrentRange_max="20000.0"
                      UnQ_Prop_MaxRange_min="20.0" UnQ_Prop_MaxRange_max="20000.0"
                      units="Hz" QIndex="0" pitch_QIndex="1" value="1000.000122070312">
            <Automator/>
          </FilterFreq>
          <FilterRes UnQ_Prop_CurrentRange_min="0.009999999776482582" UnQ_Prop_CurrentRange_max="10.0"
                     UnQ_Prop_MaxRange_min="0.009999999776482582" UnQ_Prop_MaxRange_max="10.0"
                     units="" QIndex="0" pitch_QIndex="1" value="1.00000011920929">
            <Automator/>
          </FilterRes>
          <FilterDrive UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                       UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                       QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </FilterDrive>
          <FilterSlope UnQ_Prop_CurrentRange_min="12.0" UnQ_Prop_CurrentRange_max="96.0"
                       UnQ_Prop_MaxRange_min="12.0" UnQ_Prop_MaxRange_max="96.0" units="dB"
                       QIndex="0" pitch_QIndex="1" value="24.0">
            <Automator/>
          </FilterSlope>
          <FilterMode UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="18.0"
                      UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="18.0" units=""
                      QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </FilterMode>
          <FilterLFOFreq UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="10.0"
                         UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="10.0"
                         units="Hz" QIndex="0" pitch_QIndex="1" value="0.1000000014901161">
            <Automator/>
          </FilterLFOFreq>
          <FilterLFOAmp UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                        UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                        QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </FilterLFOAmp>
          <FilterLFOWarp UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                         UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                         units="%" QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </FilterLFOWarp>
          <FilterLFOPhase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
                          UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
                          units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </FilterLFOPhase>
          <inNode>
            <Volume UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                    UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                    QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Volume>
            <Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                 units="%" QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Pan>
            <Mute UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Mute>
            <Solo UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Solo>
          </inNode>
          <outNode>
            <Volume UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                    UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                    QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Volume>
            <Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                 units="%" QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Pan>
            <Mute UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Mute>
            <Solo UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Solo>
          </outNode>
          <mod0 modType="1" waveType="0" volume="0.0" pan="0.5" skew="0.0" blepOvertoneDepth="50.0"
                phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0">
            <Freq UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="10.0"
                  UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="10.0"
                  units="Hz" QIndex="0" pitch_QIndex="1" value="0.1000000014901161">
              <Automator/>
            </Freq>
            <Amp UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Amp>
            <Skew UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                  UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                  units="%" QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Skew>
            <Phase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
                   UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
                   units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Phase>
            <Offset UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Offset>
            <Range UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                   UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                   QIndex="0" pitch_QIndex="1" value="1.0">
              <Automator/>
            </Range>
            <Sync UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Sync>
            <modLinks>
              <link paramIndex="8" scalar="1.0"/>
              <link paramIndex="8" scalar="0.5"/>
            </modLinks>
          </mod0>
          <FlowFilter numOfMods="2" numOfMetaMods="0" numOfMidiMods="0" topology="13"
                      filterType="1">
            <intPlugEnabled UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                            QIndex="0" pitch_QIndex="1" value="1.0">
              <Automator/>
            </intPlugEnabled>
            <Mix UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="100.0">
              <Automator/>
            </Mix>
            <Freq UnQ_Prop_CurrentRange_min="20.0" UnQ_Prop_CurrentRange_max="20000.0"
                  UnQ_Prop_MaxRange_min="20.0" UnQ_Prop_MaxRange_max="20000.0"
                  units="Hz" QIndex="0" pitch_QIndex="1" value="1000.000122070312">
              <Automator/>
            </Freq>
            <Res UnQ_Prop_CurrentRange_min="0.009999999776482582" UnQ_Prop_CurrentRange_max="10.0"
                 UnQ_Prop_MaxRange_min="0.009999999776482582" UnQ_Prop_MaxRange_max="10.0"
                 units="" QIndex="0" pitch_QIndex="1" value="1.00000011920929">
              <Automator/>
            </Res>
            <Drive UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                   QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Drive>
            <Slope UnQ_Prop_CurrentRange_min="12.0" UnQ_Prop_CurrentRange_max="96.0"
                   UnQ_Prop_MaxRange_min="12.0" UnQ_Prop_MaxRange_max="96.0" units="dB"
                   QIndex="0" pitch_QIndex="1" value="24.0">
              <Automator/>
            </Slope>
            <Mode UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="18.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="18.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Mode>
            <LFOFreq UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="10.0"
                     UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="10.0"
                     units="Hz" QIndex="0" pitch_QIndex="1" value="0.9999999403953552">
              <Automator/>
            </LFOFreq>
            <LFOAmp UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                    QIndex="0" pitch_QIndex="1" value="50.0">
              <Automator/>
            </LFOAmp>
            <LFOWarp UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                     UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                     units="%" QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </LFOWarp>
            <LFOPhase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
                      UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
                      units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </LFOPhase>
            <inNode>
              <Volume UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                      UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                      QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Volume>
              <Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                   units="%" QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Pan>
              <Mute UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Mute>
              <Solo UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Solo>
            </inNode>
            <outNode>
              <Volume UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                      UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                      QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Volume>
              <Pan UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                   units="%" QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Pan>
              <Mute UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Mute>
              <Solo UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Solo>
            </outNode>
            <mod0 modType="1" waveType="0" volume="1.0" pan="0.5" skew="0.0" blepOvertoneDepth="50.0"
                  phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0">
              <Freq UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="10.0"
                    UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="10.0"
                    units="Hz" QIndex="0" pitch_QIndex="1" value="0.9999999403953552">
                <Automator/>
              </Freq>
              <Amp UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                   UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                   QIndex="0" pitch_QIndex="1" value="50.0">
                <Automator/>
              </Amp>
              <Skew UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="100.0"
                    UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="100.0"
                    units="%" QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Skew>
              <Phase UnQ_Prop_CurrentRange_min="-180.0" UnQ_Prop_CurrentRange_max="180.0"
                     UnQ_Prop_MaxRange_min="-180.0" UnQ_Prop_MaxRange_max="180.0"
                     units="&#176;" QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Phase>
              <Offset UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                      UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                      QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Offset>
              <Range UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                     UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                     QIndex="0" pitch_QIndex="1" value="1.0">
                <Automator/>
              </Range>
              <Sync UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="0.0">
                <Automator/>
              </Sync>
            </mod0>
            <mod1 modType="0"/>
          </FlowFilter>
        </Reverb>
      </effect0>
      <effect1/>
      <effect2/>
      <effect3/>
    </effectsChain>
    <voiceTree topology="13" filterType="1">
      <waveType0 waveType="0" volume="1.0" pan="0.5" skew="0.0" blepOvertoneDepth="0.0"
                 phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0"/>
      <waveType1 waveType="0" volume="1.0" pan="0.5" skew="0.0" blepOvertoneDepth="0.0"
                 phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0"/>
      <waveType2 waveType="0" volume="1.0" pan="0.5" skew="0.0" blepOvertoneDepth="0.0"
                 phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0"/>
    </voiceTree>
  </Morvel>
</Preset>

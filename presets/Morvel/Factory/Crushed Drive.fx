<?xml version="1.0" encoding="UTF-8"?>

<Preset name="Crushed Drive" preset_name="Crushed Drive" tags="fx" comments="Bit reduction and drive into a compressor."
        pack="Factory" group="" shared="0" product_name="Morvel" product_version="9.37">
  <asset/>
  <Morvel numOfMods="3" numOfMetaMods="0" numOfMidiMods="6" poly="1" loaded_preset="Crushed Drive">
    <intPlugEnabled UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="1.0">
      <Automator/>
    </intPlugEnabled>
    <Volume UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="6.0"
            UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
            QIndex="0" pitch_QIndex="1" value="6.0">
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
            units="ms" QIndex="0" pitch_QIndex="1" value="5.000002384185791">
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
    <Release UnQ_Prop_CurrentRange_min="5.0" UnQ_Prop_CurrentRange_max="5000.0"
             UnQ_Prop_MaxRange_min="5.0" UnQ_Prop_MaxRange_max="5000.0" units="ms"
             QIndex="0" pitch_QIndex="1" value="199.9999542236328">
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
              QIndex="0" pitch_QIndex="1" value="0.0">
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
            QIndex="0" pitch_QIndex="1" value="0.0">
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
    <synthFX01 UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="0.0"
               UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
               QIndex="0" pitch_QIndex="1" value="-60.0">
      <Automator/>
    </synthFX01>
    <synthFX02 UnQ_Prop_CurrentRange_min="2.0" UnQ_Prop_CurrentRange_max="24.0"
               UnQ_Prop_MaxRange_min="2.0" UnQ_Prop_MaxRange_max="24.0" units=""
               QIndex="0" pitch_QIndex="1" value="16.0">
      <Automator/>
    </synthFX02>
    <synthFX03 UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="200.0"
               UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="200.0" units=""
               QIndex="0" pitch_QIndex="1" value="1.0">
      <Automator/>
    </synthFX03>
    <synthFX10 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="100.0">
      <Automator/>
    </synthFX10>
    <synthFX11 UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="24.0"
               UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="24.0" units="dB"
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX11>
    <synthFX12 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units="%"
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX12>
    <synthFX13 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units="%"
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX13>
    <synthFX20 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="100.0">
      <Automator/>
    </synthFX20>
    <synthFX21 UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="20.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="20.0" units="dB"
               QIndex="0" pitch_QIndex="1" value="0.0">
      <Automator/>
    </synthFX21>
    <synthFX22 UnQ_Prop_CurrentRange_min="-60.0" UnQ_Prop_CurrentRange_max="0.0"
               UnQ_Prop_MaxRange_min="-60.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
               QIndex="0" pitch_QIndex="1" value="-15.0">
      <Automator/>
    </synthFX22>
    <synthFX23 UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="1.0"
               UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="1.0"
               units="" QIndex="0" pitch_QIndex="1" value="0.5">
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
              QIndex="0" pitch_QIndex="1" value="6.0">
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
              units="ms" QIndex="0" pitch_QIndex="1" value="5.000002384185791">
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
      <Release UnQ_Prop_CurrentRange_min="5.0" UnQ_Prop_CurrentRange_max="5000.0"
               UnQ_Prop_MaxRange_min="5.0" UnQ_Prop_MaxRange_max="5000.0" units="ms"
               QIndex="0" pitch_QIndex="1" value="199.9999542236328">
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
      <effect0 pluginName="custom-BitCrusher-7e7996fb-11">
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
        <BitCrusher numOfMods="1" numOfMetaMods="0" numOfMidiMods="0" lfoLayout="2">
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
          <Noise UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="0.0"
                 UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
                 QIndex="0" pitch_QIndex="1" value="-60.0">
            <Automator/>
          </Noise>
          <Bits UnQ_Prop_CurrentRange_min="2.0" UnQ_Prop_CurrentRange_max="24.0"
                UnQ_Prop_MaxRange_min="2.0" UnQ_Prop_MaxRange_max="24.0" units=""
                QIndex="0" pitch_QIndex="1" value="16.0">
            <Automator/>
          </Bits>
          <RateReduction UnQ_Prop_CurrentRange_min="1.0" UnQ_Prop_CurrentRange_max="200.0"
                         UnQ_Prop_MaxRange_min="1.0" UnQ_Prop_MaxRange_max="200.0" units=""
                         QIndex="0" pitch_QIndex="1" value="1.0">
            <Automator/>
          </RateReduction>
          <NoiseMode UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                     UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                     QIndex="0" pitch_QIndex="1" value="1.0">
            <Automator/>
          </NoiseMode>
          <Spread UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="200.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="200.0" units="%"
                  QIndex="0" pitch_QIndex="1" value="150.0">
            <Automator/>
          </Spread>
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
              <link paramIndex="9" scalar="1.0"/>
            </modLinks>
          </mod0>
          <filter>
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
          </filter>
        </BitCrusher>
      </effect0>
      <effect1 pluginName="custom-Overdrive 5-c02977ab-12">
        <enabled UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                 QIndex="0" pitch_QIndex="1" value="0.0">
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
        <Overdrive5 numOfMods="1" numOfMetaMods="0" numOfMidiMods="0">
          <intPlugEnabled UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                          UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                          QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </intPlugEnabled>
          <Mix UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
               UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
               QIndex="0" pitch_QIndex="1" value="100.0">
            <Automator/>
          </Mix>
          <Drive UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="24.0"
                 UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="24.0" units="dB"
                 QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Drive>
          <Fatten UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units="%"
                  QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Fatten>
          <DistB UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </DistB>
          <DistC UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </DistC>
          <DistD UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </DistD>
          <DistE UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                 UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units="%"
                 QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </DistE>
          <Low UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
               UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
               QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Low>
          <Mid UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
               UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
               QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Mid>
          <MidHi UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                 UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                 QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </MidHi>
          <Hi UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
              UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
              QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Hi>
          <Threshold UnQ_Prop_CurrentRange_min="-60.0" UnQ_Prop_CurrentRange_max="0.0"
                     UnQ_Prop_MaxRange_min="-60.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
                     QIndex="0" pitch_QIndex="1" value="-15.0">
            <Automator/>
          </Threshold>
          <Ratio UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="1.0"
                 UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="1.0"
                 units="" QIndex="0" pitch_QIndex="1" value="0.5">
            <Automator/>
          </Ratio>
          <Attack UnQ_Prop_CurrentRange_min="0.009999999776482582" UnQ_Prop_CurrentRange_max="400.0"
                  UnQ_Prop_MaxRange_min="0.009999999776482582" UnQ_Prop_MaxRange_max="400.0"
                  units="ms" QIndex="0" pitch_QIndex="1" value="15.00000381469727">
            <Automator/>
          </Attack>
          <Release UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="5000.0"
                   UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="5000.0"
                   units="ms" QIndex="0" pitch_QIndex="1" value="349.9999694824219">
            <Automator/>
          </Release>
          <PostGain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="24.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="24.0" units="dB"
                    QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </PostGain>
          <inNode>
            <PreGain UnQ_Prop_CurrentRange_min="-100.0" UnQ_Prop_CurrentRange_max="24.0"
                     UnQ_Prop_MaxRange_min="-100.0" UnQ_Prop_MaxRange_max="24.0" units="dB"
                     QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </PreGain>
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
            <Gain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="24.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="24.0" units="dB"
                  QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Gain>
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
          <mod0 modType="0"/>
          <Compressor numOfMods="1" numOfMetaMods="0" numOfMidiMods="0" compressorMode="0"
                      midCompBy="0" sideCompBy="2" useMidSideMode="0" enabled0="1"
                      set0="1" filterType0="7" topology0="13" use_L0="1" use_R0="1"
                      described0="0" enabled1="1" set1="1" filterType1="7" topology1="13"
                      use_L1="1" use_R1="1" described1="0" enabled2="1" set2="1" filterType2="7"
                      topology2="13" use_L2="1" use_R2="1" described2="0" enabled3="1"
                      set3="1" filterType3="7" topology3="13" use_L3="1" use_R3="1"
                      described3="0" enabled4="0" set4="0" filterType4="7" topology4="13"
                      use_L4="1" use_R4="1" described4="0" enabled5="0" set5="0" filterType5="7"
                      topology5="13" use_L5="1" use_R5="1" described5="0" enabled6="0"
                      set6="0" filterType6="7" topology6="13" use_L6="1" use_R6="1"
                      described6="0" enabled7="0" set7="0" filterType7="7" topology7="13"
                      use_L7="1" use_R7="1" described7="0" enabled8="0" set8="0" filterType8="7"
                      topology8="13" use_L8="1" use_R8="1" described8="0" enabled9="0"
                      set9="0" filterType9="7" topology9="13" use_L9="1" use_R9="1"
                      described9="0" useLimiter="0" limThreshold="-6.0" limAtt="100.0"
                      limRel="10000.0">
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
            <PreGain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="20.0"
                     UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="20.0" units="dB"
                     QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </PreGain>
            <Threshold UnQ_Prop_CurrentRange_min="-60.0" UnQ_Prop_CurrentRange_max="0.0"
                       UnQ_Prop_MaxRange_min="-60.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
                       QIndex="0" pitch_QIndex="1" value="-15.0">
              <Automator/>
            </Threshold>
            <Ratio UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="1.0"
                   UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="1.0"
                   units="" QIndex="0" pitch_QIndex="1" value="0.5">
              <Automator/>
            </Ratio>
            <Attack UnQ_Prop_CurrentRange_min="0.009999999776482582" UnQ_Prop_CurrentRange_max="400.0"
                    UnQ_Prop_MaxRange_min="0.009999999776482582" UnQ_Prop_MaxRange_max="400.0"
                    units="ms" QIndex="0" pitch_QIndex="1" value="15.00000381469727">
              <Automator/>
            </Attack>
            <Release UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="5000.0"
                     UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="5000.0"
                     units="ms" QIndex="0" pitch_QIndex="1" value="349.9999694824219">
              <Automator/>
            </Release>
            <Knee UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                  UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                  QIndex="0" pitch_QIndex="1" value="0.5">
              <Automator/>
            </Knee>
            <Lookahead UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="10.0"
                       UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="10.0" units="ms"
                       QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Lookahead>
            <PostGain UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="24.0"
                      UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="24.0" units="dB"
                      QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </PostGain>
            <AutoMakeup UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                        UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                        QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </AutoMakeup>
            <Sidechain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                       UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                       QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Sidechain>
            <MidSideMode UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="4.0"
                         UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="4.0" units=""
                         QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </MidSideMode>
            <StereoLink UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                        UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                        QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </StereoLink>
            <AutoRelease UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                         UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                         QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </AutoRelease>
            <UsePeak UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                     UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                     QIndex="0" pitch_QIndex="1" value="1.0">
              <Automator/>
            </UsePeak>
            <SoftClip UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                      UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                      QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </SoftClip>
            <Saturation UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                        UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                        QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Saturation>
            <TanHSaturation UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                            UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                            QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </TanHSaturation>
            <EnableEQ UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                      UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                      QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </EnableEQ>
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
            <mod0 modType="0"/>
          </Compressor>
          <MultiBandEQ numOfMods="1" numOfMetaMods="0" numOfMidiMods="0">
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
            <Low UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                 UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                 QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Low>
            <Mid UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                 UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                 QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Mid>
            <MidHi UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                   UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                   QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </MidHi>
            <Hi UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="6.0"
                UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="6.0" units="dB"
                QIndex="0" pitch_QIndex="1" value="0.0">
              <Automator/>
            </Hi>
            <FreqLo UnQ_Prop_CurrentRange_min="20.0" UnQ_Prop_CurrentRange_max="20000.0"
                    UnQ_Prop_MaxRange_min="20.0" UnQ_Prop_MaxRange_max="20000.0"
                    units="Hz" QIndex="0" pitch_QIndex="1" value="200.0000152587891">
              <Automator/>
            </FreqLo>
            <FreqHi UnQ_Prop_CurrentRange_min="20.0" UnQ_Prop_CurrentRange_max="20000.0"
                    UnQ_Prop_MaxRange_min="20.0" UnQ_Prop_MaxRange_max="20000.0"
                    units="Hz" QIndex="0" pitch_QIndex="1" value="8000.0009765625">
              <Automator/>
            </FreqHi>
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
            <mod0 modType="0"/>
          </MultiBandEQ>
        </Overdrive5>
      </effect1>
      <effect2 pluginName="custom-Compressor-60cc84e5-28">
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
        <Compressor numOfMods="1" numOfMetaMods="0" numOfMidiMods="0" compressorMode="0"
                    midCompBy="0" sideCompBy="2" useMidSideMode="0" enabled0="1"
                    set0="1" filterType0="7" topology0="13" use_L0="1" use_R0="1"
                    described0="0" enabled1="1" set1="1" filterType1="7" topology1="13"
                    use_L1="1" use_R1="1" described1="0" enabled2="1" set2="1" filterType2="7"
                    topology2="13" use_L2="1" use_R2="1" described2="0" enabled3="1"
                    set3="1" filterType3="7" topology3="13" use_L3="1" use_R3="1"
                    described3="0" enabled4="0" set4="0" filterType4="7" topology4="13"
                    use_L4="1" use_R4="1" described4="0" enabled5="0" set5="0" filterType5="7"
                    topology5="13" use_L5="1" use_R5="1" described5="0" enabled6="0"
                    set6="0" filterType6="7" topology6="13" use_L6="1" use_R6="1"
                    described6="0" enabled7="0" set7="0" filterType7="7" topology7="13"
                    use_L7="1" use_R7="1" described7="0" enabled8="0" set8="0" filterType8="7"
                    topology8="13" use_L8="1" use_R8="1" described8="0" enabled9="0"
                    set9="0" filterType9="7" topology9="13" use_L9="1" use_R9="1"
                    described9="0" useLimiter="0" limThreshold="-6.0" limAtt="100.0"
                    limRel="10000.0">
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
          <PreGain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="20.0"
                   UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="20.0" units="dB"
                   QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </PreGain>
          <Threshold UnQ_Prop_CurrentRange_min="-60.0" UnQ_Prop_CurrentRange_max="0.0"
                     UnQ_Prop_MaxRange_min="-60.0" UnQ_Prop_MaxRange_max="0.0" units="dB"
                     QIndex="0" pitch_QIndex="1" value="-15.0">
            <Automator/>
          </Threshold>
          <Ratio UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="1.0"
                 UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="1.0"
                 units="" QIndex="0" pitch_QIndex="1" value="0.5">
            <Automator/>
          </Ratio>
          <Attack UnQ_Prop_CurrentRange_min="0.009999999776482582" UnQ_Prop_CurrentRange_max="400.0"
                  UnQ_Prop_MaxRange_min="0.009999999776482582" UnQ_Prop_MaxRange_max="400.0"
                  units="ms" QIndex="0" pitch_QIndex="1" value="0.009999999776482582">
            <Automator/>
          </Attack>
          <Release UnQ_Prop_CurrentRange_min="0.1000000014901161" UnQ_Prop_CurrentRange_max="5000.0"
                   UnQ_Prop_MaxRange_min="0.1000000014901161" UnQ_Prop_MaxRange_max="5000.0"
                   units="ms" QIndex="0" pitch_QIndex="1" value="0.101126492023468">
            <Automator/>
          </Release>
          <Knee UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                QIndex="0" pitch_QIndex="1" value="0.5">
            <Automator/>
          </Knee>
          <Lookahead UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="10.0"
                     UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="10.0" units="ms"
                     QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Lookahead>
          <PostGain UnQ_Prop_CurrentRange_min="-80.0" UnQ_Prop_CurrentRange_max="24.0"
                    UnQ_Prop_MaxRange_min="-80.0" UnQ_Prop_MaxRange_max="24.0" units="dB"
                    QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </PostGain>
          <AutoMakeup UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                      UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                      QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </AutoMakeup>
          <Sidechain UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                     UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                     QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Sidechain>
          <MidSideMode UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="4.0"
                       UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="4.0" units=""
                       QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </MidSideMode>
          <StereoLink UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                      UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                      QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </StereoLink>
          <AutoRelease UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                       UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                       QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </AutoRelease>
          <UsePeak UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                   UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                   QIndex="0" pitch_QIndex="1" value="1.0">
            <Automator/>
          </UsePeak>
          <SoftClip UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                    QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </SoftClip>
          <Saturation UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                      UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                      QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </Saturation>
          <TanHSaturation UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="100.0"
                          UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="100.0" units="%"
                          QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </TanHSaturation>
          <EnableEQ UnQ_Prop_CurrentRange_min="0.0" UnQ_Prop_CurrentRange_max="1.0"
                    UnQ_Prop_MaxRange_min="0.0" UnQ_Prop_MaxRange_max="1.0" units=""
                    QIndex="0" pitch_QIndex="1" value="0.0">
            <Automator/>
          </EnableEQ>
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
          <mod0 modType="0"/>
        </Compressor>
      </effect2>
      <effect3/>
    </effectsChain>
    <voiceTree topology="13" filterType="1">
      <waveType0 waveType="4" volume="1.0" pan="0.5" skew="0.0" blepOvertoneDepth="0.0"
                 phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0"/>
      <waveType1 waveType="0" volume="1.0" pan="0.5" skew="0.0" blepOvertoneDepth="0.0"
                 phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0"/>
      <waveType2 waveType="0" volume="1.0" pan="0.5" skew="0.0" blepOvertoneDepth="0.0"
                 phaseAngleTarget="0.0" stereo="0" hardSync="1" toneOffset="0.0"/>
    </voiceTree>
  </Morvel>
</Preset>
